# Paths given by the user: inputs that may be folders, outputs that may be a
# folder, the default output names, and the checks of arguments.

# The input's name with its extension, in any case, replaced by `extension`
# (a name without extension gets one).
replace_extension <- function(path, extension) {
  if (length(path) == 0L) return(character())
  paste0(sub("([^/\\\\])\\.[[:alnum:]]+$", "\\1", path), extension)
}

# The inputs: each path as it is; for a folder, the files in it whose names
# match `pattern` (any case of the extension), in its subfolders too with
# `recursive`, in a stable order (by path, in the C locale); for a pattern
# with wildcards ("LEIV*.dbc") that names no file as it is, the paths it
# matches (a folder among them expanded as above). The attribute "relative"
# holds each file's path under the folder it was found in (its name for the
# others), which names the outputs in an output folder; "found" tells the
# files found in a folder or by a pattern from those named.
expand_inputs <- function(input, pattern = "\\.dbc$", recursive = FALSE, call = NULL) {
  expanded <- lapply(input, function(path) {
    if (!file.exists(path) && grepl("[*?[]", path)) {
      matched <- Sys.glob(path)
      if (length(matched) == 0L) {
        signal_from(input_error(path, "matches no file (a pattern with wildcards)"), call)
      }
      parts <- lapply(matched[order(byte_keys(matched), method = "radix")], folder_files, pattern,
                      recursive)
      return(list(paths = unlist(lapply(parts, `[[`, "paths")),
                  relative = unlist(lapply(parts, `[[`, "relative")),
                  found = rep(TRUE, sum(lengths(lapply(parts, `[[`, "paths"))))))
    }
    folder_files(path, pattern, recursive)
  })
  structure(
    unlist(lapply(expanded, `[[`, "paths"), use.names = FALSE),
    relative = unlist(lapply(expanded, `[[`, "relative"), use.names = FALSE),
    found = as.logical(unlist(lapply(expanded, `[[`, "found"), use.names = FALSE))
  )
}

# Names as keys that sort by their bytes: a name that is not valid in the
# session's encoding (an accented name in a C locale) sorts as well as any
# other.
byte_keys <- function(names) {
  Encoding(names) <- "bytes"
  names
}

# `path` itself, or the files of the folder `path` as expand_inputs() finds
# them.
folder_files <- function(path, pattern, recursive) {
  if (!dir.exists(path)) return(list(paths = path, relative = basename(path), found = FALSE))
  # Both listings in one order; full paths are not built with file.path(),
  # which cannot take a name that is not valid in the session's encoding.
  found <- list.files(path, recursive = recursive, full.names = TRUE)
  relative <- list.files(path, recursive = recursive)
  # Names matched and sorted by their bytes: a name that is not valid in the
  # session's encoding (an accented name in a C locale, or in Latin-1 in a
  # UTF-8 one) is found and sorts as well as any other.
  keep <- grepl(pattern, byte_keys(basename(found)), ignore.case = TRUE, useBytes = TRUE) &
    !dir.exists(found)
  sorted <- order(byte_keys(relative[keep]), method = "radix")
  list(paths = found[keep][sorted], relative = relative[keep][sorted],
       found = rep(TRUE, sum(keep)))
}

# The files of a batch: the inputs (folders expanded to their files of type
# `type`, ".dbc" or ".dbf") and an output for each, with `extension`.
batch_files <- function(input, output, type, extension, call, recursive = FALSE) {
  check_flag(recursive, "recursive", call)
  inputs <- expand_inputs(path.expand(input), sprintf("\\%s$", type), recursive, call)
  if (length(inputs) == 0L) {
    stop(input_error(input[1L], sprintf("holds no %s file", type), call = call))
  }
  list(inputs = as.vector(inputs), outputs = resolve_outputs(inputs, output, extension, call))
}

# The outputs for `inputs`: `output` itself (one path per input), or one file
# per input in the folder `output`, named after the input with `extension`
# (under the input's subfolder when it was found in one). `output` is a
# folder when it is one, when its name ends in "/", or when it is one path
# for several inputs or for files found in a folder or by a pattern; it is
# made when missing, with its parents.
resolve_outputs <- function(inputs, output, extension, call) {
  if (is.null(output)) return(replace_extension(as.vector(inputs), extension))
  check_paths(output, "output", call)
  output <- path.expand(output)
  if (length(output) == 1L &&
      (dir.exists(output) || grepl("[/\\\\]$", output) || length(inputs) != 1L ||
       any(attr(inputs, "found")))) {
    folder <- sub("(.)[/\\\\]+$", "\\1", output)
    relative <- attr(inputs, "relative")
    if (is.null(relative)) relative <- basename(inputs)
    outputs <- file.path(folder, replace_extension(relative, extension))
    make_folders(unique(dirname(outputs)), call)
    return(outputs)
  }
  if (length(output) != length(inputs)) {
    stop(argument_error(
      "`output` must be a folder or have one path for each input.", call
    ))
  }
  output
}

# The inputs of dbc_repair(): of the files found in folders, only those that
# show the damage of a download in text mode; those named are all kept (an
# undamaged one is an error of its own).
repair_inputs <- function(input, recursive, call) {
  check_flag(recursive, "recursive", call)
  inputs <- expand_inputs(path.expand(input), "\\.dbc$", recursive, call)
  if (length(inputs) == 0L) stop(input_error(input[1L], "holds no .dbc file", call = call))
  found <- attr(inputs, "found")
  keep <- !found | vapply(as.vector(inputs), shows_text_mode_damage, NA, USE.NAMES = FALSE)
  structure(as.vector(inputs)[keep], relative = attr(inputs, "relative")[keep],
            found = found[keep])
}

# Makes the output folders that are missing, with their parents.
make_folders <- function(folders, call) {
  for (folder in folders[!dir.exists(folders)]) {
    if (!dir.create(folder, recursive = TRUE, showWarnings = FALSE) && !dir.exists(folder)) {
      signal_from(output_error(folder, "cannot be made as an output folder"), call)
    }
  }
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

# Whether the file at `path` shows the mark of a download in text mode, as
# the core tells it.
shows_text_mode_damage <- function(path) {
  isTRUE(.Call(native$qio_scan_text_mode, native_path(path)))
}
