#' Read a .dbc file as a data frame
#'
#' Decompresses a ".dbc" file into a temporary ".dbf" file, reads that with
#' [foreign::read.dbf()] and removes it again, whatever happens.
#'
#' **Integrity check.** With `verify = TRUE` (the default) the decompressed
#' table is checked against the CRC-32 stored in the file, as in [dbc2dbf()]: a
#' mismatch is an error of class `quarnelo_checksum_error`, and a stored value
#' of 0 is not checked.
#'
#' **Plain DBF input.** A file with a ".dbc" name that is really a plain DBF
#' table is read directly, with a warning of class
#' `quarnelo_plain_dbf_warning`.
#'
#' **Encodings.** DBF files do not say how their text is encoded. With
#' `encoding = "auto"` the text (character columns, factor levels and column
#' names) is taken as UTF-8 when all of it is valid UTF-8, and as code page 850
#' otherwise, which is what the SIM and SIH systems use; it is returned in
#' UTF-8. Any other encoding name that [iconv()] knows can be given (one in
#' which ASCII bytes stand for themselves, as in all code pages), and
#' `encoding = NULL` leaves the bytes as they are in the file. Text that is not
#' valid in a given encoding is an error of class `quarnelo_encoding_error`.
#'
#' @param file Path of the ".dbc" file.
#' @param as.is Keep text columns as character vectors? `FALSE` turns them into
#'   factors, as in [foreign::read.dbf()].
#' @param encoding The encoding of the text in the file: `"auto"`, a name known
#'   to [iconv()], or `NULL` to keep the bytes unchanged.
#' @param verify Check the table against the check value stored in the file?
#' @param ... Further arguments passed on to [foreign::read.dbf()].
#'
#' @return A data frame with one row per record, as [foreign::read.dbf()]
#'   returns it, with its text in UTF-8 unless `encoding = NULL`.
#'
#' @section Errors:
#' The errors of [dbc2dbf()] (`quarnelo_input_error`,
#' `quarnelo_conversion_error`, `quarnelo_checksum_error`), and
#' `quarnelo_encoding_error`; all are of class `quarnelo_error`.
#'
#' @seealso [dbc2dbf()] to keep the converted file, [dbc_info()] to look at
#'   the header only.
#' @export
#' @examples
#' dbc <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
#' cases <- read_dbc(dbc)
#' dim(cases)
#' cases[, 1:6]
read_dbc <- function(file, as.is = TRUE, encoding = "auto", verify = TRUE, ...) {
  call <- sys.call()
  check_paths(file, "file", call)
  if (length(file) != 1L) stop(argument_error("`file` must be one path.", call))
  check_flag(verify, "verify", call)
  check_encoding(encoding, call)
  file <- path.expand(file)
  problem <- input_problem(file)
  if (!is.null(problem)) signal_from(problem, call)

  header <- read_fixed_header(file)
  scratch <- tempfile("quarnelo-", fileext = ".dbf")
  on.exit(unlink(scratch))
  if (is_plain_dbf(file, header)) {
    signal_from(plain_dbf_warning(file, "read"), call)
    source <- file
  } else {
    failure <- decompress_to(file, scratch, verify, header, output = NULL)
    if (!is.null(failure)) signal_from(failure, call)
    source <- scratch
  }
  cells <- text_cells(source, header, encoding)
  read_table(source, scratch, header, cells, as.is, encoding, call, ...)
}

# Reads a DBF file with read.dbf() and recodes its text, looking at the given
# cells only (see text_cells()). Field names that read.dbf() cannot take (see
# field_names.R) go through the scratch file.
read_table <- function(source, scratch, header, cells, as.is, encoding, call, ...) {
  wide_names <- wide_field_names(source, header$header_size)
  if (is.null(wide_names)) {
    data <- foreign::read.dbf(source, as.is = as.is, ...)
    return(recode_text(data, encoding, cells, call))
  }
  if (!identical(source, scratch)) file.copy(source, scratch)
  write_placeholder_names(scratch, header$header_size)
  data <- foreign::read.dbf(scratch, as.is = as.is, ...)
  names(data) <- vapply(wide_names, rawToChar, "")
  data <- recode_text(data, encoding, cells, call)
  if (!is.null(encoding)) names(data) <- unique_names(names(data))
  data
}
