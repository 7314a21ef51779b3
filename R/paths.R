# The default output of a conversion: the input's name with its extension, in
# any case, replaced by ".dbf" (a name without extension gets one).
dbf_path <- function(path) {
  paste0(sub("([^/\\\\])\\.[[:alnum:]]+$", "\\1", path), ".dbf")
}

# NULL when `path` is a readable file, else the error that says why not.
input_problem <- function(path) {
  if (!file.exists(path)) return(input_error(path, "does not exist"))
  if (dir.exists(path)) return(input_error(path, "is a folder, not a file"))
  NULL
}

# Whether two paths, the second of which exists, name the same file through
# any spelling or link. A conversion onto its own input would destroy it.
same_file <- function(a, b) {
  a <- normalizePath(a, mustWork = FALSE)
  b <- normalizePath(b, mustWork = FALSE)
  if (.Platform$OS.type == "windows") {
    a <- tolower(a)
    b <- tolower(b)
  }
  identical(a, b)
}

check_paths <- function(x, name, call) {
  if (!is.character(x) || length(x) == 0L || anyNA(x) || any(!nzchar(x))) {
    stop(argument_error(
      sprintf("`%s` must be a character vector of file paths.", name), call
    ))
  }
}

check_flag <- function(x, name, call) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    stop(argument_error(sprintf("`%s` must be TRUE or FALSE.", name), call))
  }
}
