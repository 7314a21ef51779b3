# Files: which inputs can be read, which outputs may be written, and the
# private scratch space from which finished outputs are published.
#
# Outputs are written into a fresh folder "quarnelo-scratch-XXXXXX" made
# beside them (mode 0700, with an atomic mkdir that fails over any existing
# name, a planted symbolic link included), and put in place only once
# complete and checked: without `overwrite`, under a name that must not exist
# at that moment (a hard link, or an exclusive rename where links are not
# available), so that a file that appeared meanwhile is never replaced. A
# process that is killed leaves such a folder behind; stale_scratch() finds
# them.

# Kind ("missing", "file", "folder", "fifo", "device", "socket", "other",
# "unknown") and identity (device and file number, NA when missing) of paths,
# told by the file system: two paths with one identity are one file, however
# they are spelled and whether or not the volume ignores case.
identify_paths <- function(paths) {
  found <- .Call(native$qio_identify, enc2native(paths))
  data.frame(path = paths, kind = found$kind, id = found$id, error = found$error)
}

# NULL when `path` is a regular file that can be read, else the error that
# says why not.
input_problem <- function(path, identity = identify_paths(path)) {
  switch(identity$kind,
    missing = input_error(path, "does not exist"),
    folder = input_error(path, "is a folder, not a file"),
    fifo = , device = , socket = , other = input_error(
      path, "is not a regular file (a pipe, a device or a socket), so it is not read"
    ),
    unknown = input_error(path, "cannot be examined (permission denied?)"),
    if (file.access(path, 4L) != 0L) {
      input_error(path, "cannot be read: permission denied")
    }
  )
}

# For each output, NULL or the error that forbids writing it, decided by the
# core before anything is written: an output may not be an input of the call
# nor another output of it (by identity: device and inode, not by name), nor
# a folder, a pipe or a device; its folder must exist and be writable; an
# existing output needs `overwrite`.
output_problems <- function(inputs, outputs, overwrite) {
  problems <- .Call(native$qio_check_outputs, enc2native(inputs), enc2native(outputs), overwrite)
  lapply(seq_along(outputs), function(i) {
    if (nzchar(problems[i])) output_error(outputs[i], problems[i]) else NULL
  })
}

# A new scratch folder in `folder`; stops with an output error naming
# `output` when none can be made.
make_scratch <- function(folder, output) {
  made <- .Call(native$qio_make_scratch, enc2native(folder))
  if (made$error != 0L) {
    stop(output_error(output, sprintf("cannot be written: no scratch folder can be made beside it (%s)",
                                      made$message)))
  }
  made$path
}

remove_scratch <- function(path) {
  invisible(.Call(native$qio_remove_scratch, enc2native(path)))
}

#' Find scratch folders left behind
#'
#' Every output of the package is written into a private folder named
#' `quarnelo-scratch-XXXXXX` beside it and moved into place once complete.
#' Such a folder is removed when the work ends, also after an error or an
#' interrupt; only a process that is killed (or a crash of R) leaves one
#' behind. `stale_scratch()` lists them, so that they can be removed with
#' [unlink()].
#'
#' @param folder The folders to look in.
#' @return The paths of the scratch folders found.
#' @export
#' @examples
#' stale_scratch(tempdir())
stale_scratch <- function(folder = ".") {
  found <- list.files(folder, pattern = "^quarnelo-scratch-", full.names = TRUE,
                      all.files = TRUE, no.. = TRUE, include.dirs = TRUE)
  found[dir.exists(found)]
}

# Reads the CRC-32 (zlib's) of a whole file as 8 hexadecimal digits.
crc32_file <- function(path) {
  .Call(native$qio_crc32_file, enc2native(path))
}
