# Paths given by the user: inputs that may be folders, outputs that may be a
# folder, the default output names, and the checks of arguments.

# The input's name with its extension, in any case, replaced by `extension`
# (a name without extension gets one).
replace_extension <- function(path, extension) {
  paste0(sub("([^/\\\\])\\.[[:alnum:]]+$", "\\1", path), extension)
}

# The inputs: each path as it is, or, for a folder, the ".dbc" files in it
# (any case of the extension), in a stable order (by name, in the C locale).
expand_inputs <- function(input, pattern = "\\.dbc$") {
  unlist(lapply(input, function(path) {
    if (!dir.exists(path)) return(path)
    found <- list.files(path, full.names = TRUE)
    # Names matched and sorted by their bytes: a name that is not valid in
    # the session's encoding (an accented name in a C locale, or in Latin-1
    # in a UTF-8 one) is found and sorts as well as any other.
    names <- basename(found)
    Encoding(names) <- "bytes"
    keep <- grepl(pattern, names, ignore.case = TRUE, useBytes = TRUE) & !dir.exists(found)
    found[keep][order(names[keep], method = "radix")]
  }), use.names = FALSE)
}

# The files of a batch: the inputs (folders expanded to their files of type
# `type`, ".dbc" or ".dbf") and an output for each, with `extension`.
batch_files <- function(input, output, type, extension, call) {
  inputs <- expand_inputs(path.expand(input), sprintf("\\%s$", type))
  if (length(inputs) == 0L) {
    stop(input_error(input[1L], sprintf("holds no %s file", type), call = call))
  }
  list(inputs = inputs, outputs = resolve_outputs(inputs, output, extension, call))
}

# The outputs for `inputs`: `output` itself (one path per input), or one file
# per input in the folder `output`, named after the input with `extension`.
resolve_outputs <- function(inputs, output, extension, call) {
  if (is.null(output)) return(replace_extension(inputs, extension))
  check_paths(output, "output", call)
  output <- path.expand(output)
  if (length(output) == 1L && dir.exists(output)) {
    return(file.path(output, replace_extension(basename(inputs), extension)))
  }
  if (length(output) != length(inputs)) {
    stop(argument_error(
      "`output` must be a folder or have one path for each input.", call
    ))
  }
  output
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

check_count <- function(x, name, call, minimum = 0) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x) || x < minimum ||
      (is.finite(x) && x != round(x))) {
    stop(argument_error(
      sprintf("`%s` must be a whole number of at least %s, or Inf.", name, minimum), call
    ))
  }
}
