#' Convert .dbc files into .dbf files
#'
#' Decompresses each ".dbc" file into an ordinary ".dbf" (dBase) table that any
#' DBF reader can open. The work is done by the package's native decoder.
#'
#' Each conversion is written to a temporary file in the folder of its output
#' and moved into place only once it is complete and checked, so a failure
#' never leaves a partial file behind, and an existing output is left as it
#' was. An existing output is replaced only with `overwrite = TRUE`.
#'
#' **Integrity check.** A ".dbc" file stores the CRC-32 of its decompressed
#' table. With `verify = TRUE` the converted table is checked against it, and a
#' mismatch is an error of class `quarnelo_checksum_error`: the file is
#' damaged, and no output is written. A stored value of 0 means that the file
#' has no check value; it is then not checked.
#'
#' **Plain DBF input.** Some files published under a ".dbc" name are plain DBF
#' tables (their size is exactly that of the header and the records, with or
#' without an end byte). They are copied as they are, with a warning of class
#' `quarnelo_plain_dbf_warning`.
#'
#' **Many files.** With several inputs, every file that can be converted is
#' converted, with a progress bar in interactive sessions when the work takes
#' a while. If some fail, one error of class `quarnelo_batch_error` then lists
#' each failed input with its reason; the outputs that succeeded stay in place.
#' Its fields `failures` (a data frame of inputs and reasons) and `conditions`
#' (the individual errors) allow handling them in code.
#'
#' @param input Paths of the ".dbc" files.
#' @param output Paths of the ".dbf" files to write, one for each input. By
#'   default the input's name with its extension, in any case, replaced by
#'   ".dbf".
#' @param overwrite Replace outputs that already exist?
#' @param verify Check each table against the check value stored in its file?
#'
#' @return The output paths, invisibly.
#'
#' @section Errors:
#' All errors have class `quarnelo_error` and a more specific class. With a
#' single input its own error is signalled, with several inputs one
#' `quarnelo_batch_error` that holds them.
#' * `quarnelo_input_error`: an input does not exist (found before its
#'   conversion is tried);
#' * `quarnelo_output_error`: an output exists and `overwrite` is `FALSE`, is a
#'   folder, names the input itself, or cannot be moved into place;
#' * `quarnelo_conversion_error`: the native converter failed; the message
#'   gives its fixed text and the file, and the fields `status` and
#'   `native_message` its outcome. A failed decompression (status 8) means
#'   that the file is damaged or incomplete; a file downloaded on Windows with
#'   [download.file()] needs `mode = "wb"`;
#' * `quarnelo_checksum_error`: the table does not match its check value;
#' * `quarnelo_batch_error`: several inputs were given and some failed.
#'
#' @seealso [read_dbc()] to read a ".dbc" file as a data frame, [dbc_info()]
#'   to look at its header.
#' @export
#' @examples
#' dbc <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
#' dbf <- dbc2dbf(dbc, file.path(tempdir(), "LTANSE16.dbf"), overwrite = TRUE)
#' file.size(dbf)
#' nrow(foreign::read.dbf(dbf))
#' unlink(dbf)
dbc2dbf <- function(input, output = dbf_path(input), overwrite = FALSE,
                    verify = TRUE) {
  call <- sys.call()
  check_paths(input, "input", call)
  check_paths(output, "output", call)
  if (length(output) != length(input)) {
    stop(argument_error("`output` must have one path for each `input`.", call))
  }
  check_flag(overwrite, "overwrite", call)
  check_flag(verify, "verify", call)
  input <- path.expand(input)
  output <- path.expand(output)
  if (anyDuplicated(output)) {
    stop(argument_error("Each `output` path must be different.", call))
  }

  failures <- vector("list", length(input))
  show_progress <- interactive() && length(input) > 1L
  if (show_progress) {
    bar <- cli::cli_progress_bar("Converting .dbc files", total = length(input))
  }
  for (i in seq_along(input)) {
    failures[i] <- list(convert_file(input[i], output[i], overwrite, verify, call))
    if (show_progress) cli::cli_progress_update(id = bar)
  }
  if (show_progress) cli::cli_progress_done(id = bar)

  failed <- !vapply(failures, is.null, NA)
  if (length(input) == 1L && failed) signal_from(failures[[1L]], call)
  if (any(failed)) {
    signal_from(batch_error(input[failed], failures[failed], length(input)), call)
  }
  invisible(output)
}

# One conversion; returns NULL on success or the condition of the failure.
convert_file <- function(input, output, overwrite, verify, call) {
  problem <- input_problem(input)
  if (!is.null(problem)) return(problem)
  if (dir.exists(output)) return(output_error(output, "is a folder"))
  if (file.exists(output)) {
    if (same_file(input, output)) return(output_error(output, "is the input file itself"))
    if (!overwrite) {
      return(output_error(output, "already exists; use overwrite = TRUE to replace it"))
    }
  }

  temporary <- tempfile("quarnelo-", tmpdir = dirname(output), fileext = ".tmp")
  on.exit(unlink(temporary))
  header <- read_fixed_header(input)
  if (is_plain_dbf(input, header)) {
    signal_from(plain_dbf_warning(input, "copied"), call)
    if (!file.copy(input, temporary)) {
      return(output_error(output, "cannot be written"))
    }
  } else {
    failure <- decompress_to(input, temporary, verify, header, output)
    if (!is.null(failure)) return(failure)
  }
  if (!suppressWarnings(file.rename(temporary, output))) {
    return(output_error(output, "cannot be replaced by the converted table"))
  }
  NULL
}

# Runs the native converter from `input` into the file `dbf` and checks the
# result; returns NULL or the condition of the failure. `output` is the name
# the user knows the result by, for messages; NULL when it is only temporary.
decompress_to <- function(input, dbf, verify, header, output) {
  result <- .C("quarnelo_dbc2dbf", enc2native(input), enc2native(dbf), 0L, "",
               PACKAGE = "quarnelo")
  if (result[[3L]] != 0L) {
    return(conversion_error(result[[3L]], result[[4L]], input, output))
  }
  if (verify) check_crc(input, dbf, header$header_size) else NULL
}
