#' Read .dbc files as a data frame
#'
#' Reads one or more ".dbc" files straight from their compressed stream into
#' a data frame: the records are decompressed and parsed as they arrive, with
#' no temporary file, and only the columns asked for are built. Several files
#' are bound into one data frame, as the parts of a month that DATASUS splits
#' into `PASP1712a.dbc`, `PASP1712b.dbc`, and so on.
#'
#' **Columns and rows on demand.** `col_select` picks columns by name or
#' position; the fields not selected are not converted. `n_max` stops the
#' decompression as soon as that many records are read (the check value is
#' then not compared, since the table is not read to its end).
#'
#' **Types.** As [foreign::read.dbf()] gives them: text fields become
#' character vectors (or factors with `as.is = FALSE`), with leading and
#' trailing spaces removed and empty values `NA`; numeric fields without
#' decimals become integers (a value beyond the integer range turns the
#' column into doubles from that record on, the values before it keeping
#' their integer part), other numeric fields doubles, blank or unreadable numbers
#' `NA`; date fields become [Date]s (`NA` when blank or not a date); logical
#' fields `TRUE` for T, t, Y, y and `FALSE` for F, f, N, n, else `NA`. Deleted
#' records are kept. With `text = TRUE` every field is returned as character,
#' as it is stored (trimmed), which keeps codes with leading zeros and makes
#' files with differing types bind without loss.
#'
#' **Many files.** Columns are matched by name. A column that some files lack
#' is `NA` in their rows. A column whose type differs between files takes the
#' type that loses nothing (double for integers and doubles, otherwise the
#' stored text), with a warning of class `quarnelo_type_warning`. `id` adds a
#' first column with the path of each row's file. `col_select` and `n_max`
#' apply to the whole result. A folder as `file` stands for its ".dbc" files
#' (its ".dbf" files for `read_dbf()`), with those of its subfolders when
#' `recursive = TRUE`; a path with wildcards (`"DBC/LEIV*.dbc"`, see
#' [Sys.glob()]) stands for the files it matches, and is an error of class
#' `quarnelo_input_error` when it matches none.
#'
#' **Integrity.** A ".dbc" file stores the CRC-32 of its decompressed table;
#' with `verify = TRUE` it is computed while reading and compared at the end
#' (a stored 0 means none). Whatever `verify` says, a table that ends before
#' the records its header promises is an error of class
#' `quarnelo_incomplete_error`, and one that decodes to more than its header
#' declares is damaged.
#'
#' **Files damaged by a download in text mode.** `download.file()` without
#' `mode = "wb"` on Windows turns every line feed byte into a carriage return
#' and a line feed. A file that fails to read and shows this pattern is read
#' again with the change undone; the result is accepted only if it matches
#' the stored check value, with a warning of class `quarnelo_repair_warning`.
#'
#' **Encodings.** DBF files do not say how their text is encoded. With
#' `encoding = "auto"`, the text of a file (every text field of every record,
#' and the field names) is taken as UTF-8 when all of it is valid UTF-8 (a
#' character cut off at the end of a field counts as valid, and is dropped),
#' and as code page 850, which the SIM and SIH systems use, otherwise; it is
#' returned in UTF-8. Any encoding name that [iconv()] knows can be given;
#' `encoding = NULL` leaves the bytes as they are. Text that is not valid in a
#' given encoding is an error of class `quarnelo_encoding_error`.
#'
#' **Plain DBF files.** A file that is really a plain DBF table (its size is
#' that of its header and records) is read as such, with a warning of class
#' `quarnelo_plain_dbf_warning` unless its name ends in ".dbf"; `read_dbf()`
#' reads plain ".dbf" files.
#'
#' Long reads show a progress bar in interactive sessions and stop within a
#' fraction of a second on an interrupt.
#'
#' @param file Paths of the files, or of folders of files, or what
#'   [dbc_download()] returned.
#' @param col_select Columns to read, `NULL` for all, as in `readr`: names
#'   (quoted or not) or positions, and the selection helpers of `tidyselect`
#'   such as `starts_with("DT_")`, `ends_with()`, `matches()`, `all_of()` or
#'   `everything()`. Negative positions and `-` leave columns out; a name
#'   given to a column renames it (`c(sex = CS_SEXO)`). A name that matches
#'   no column exactly is taken in another case when one column has it so.
#'   Unknown names are an error of class `quarnelo_column_error` that lists
#'   every column of the table and suggests the closest names; so is a
#'   selection that chooses no column.
#' @param n_max The most records to read, over all files.
#' @param as.is Keep text columns as character vectors? `FALSE` makes them
#'   factors, as in [foreign::read.dbf()].
#' @param encoding The encoding of the text: `"auto"`, a name known to
#'   [iconv()], or `NULL` to keep the bytes.
#' @param verify Compare each table with the check value stored in its file?
#' @param text Return every field as character, as stored?
#' @param id The name of a first column to hold the path of each row's file,
#'   or `NULL` for none. It may not be the name of a column of the result.
#' @param progress Show a progress bar for long work? The default is `TRUE`
#'   in interactive sessions (set the option `quarnelo.progress` to change
#'   it).
#' @param col_types The types of some columns, as in `readr`: a string of
#'   one letter per column chosen, or a named list; see [col_date()]. The
#'   other columns keep the rules above.
#' @param recursive Look for files in the subfolders of folders too? In an
#'   output folder, the outputs then go into the same subfolders.
#'
#' @return A data frame with one row per record. It carries the DBF type
#'   letters of its columns in the attribute `data_types`, as
#'   [foreign::read.dbf()] does.
#'
#' @section Errors:
#' All have class `quarnelo_error`: `quarnelo_input_error` (a file that does
#' not exist, cannot be read, or is not a regular file),
#' `quarnelo_header_error` (not a ".dbc" or DBF file at all: an HTML page, an
#' archive, random bytes), `quarnelo_incomplete_error` (a download cut
#' short), `quarnelo_damaged_error` (damaged in transit),
#' `quarnelo_checksum_error`, `quarnelo_encoding_error`,
#' `quarnelo_column_error` (unknown columns in `col_select`, or an `id` that
#' names a column of the table). Each names the file.
#'
#' @seealso [read_dbc_chunked()] for tables larger than memory,
#'   [dbc2parquet()], [dbc2dbf()], [dbc_info()].
#' @export
#' @examples
#' dbc <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
#' cases <- read_dbc(dbc)
#' dim(cases)
#' cases[, 1:6]
#' read_dbc(dbc, col_select = c("DT_NOTIFIC", "ID_MUNICIP"))
#' str(read_dbc(dbc, col_select = 1:3, text = TRUE))
read_dbc <- function(file, col_select = NULL, n_max = Inf, as.is = TRUE, encoding = "auto",
                     verify = TRUE, text = FALSE, id = NULL, progress = show_progress(),
                     recursive = FALSE, col_types = NULL) {
  col_select <- with_col_types(defused_col_select(), col_types, sys.call())
  read_files(file, "detect", "\\.dbc$", col_select, n_max, as.is, encoding, verify, text, id,
             progress, sys.call(), recursive)
}

#' @rdname read_dbc
#' @export
read_dbf <- function(file, col_select = NULL, n_max = Inf, as.is = TRUE, encoding = "auto",
                     text = FALSE, id = NULL, progress = show_progress(), recursive = FALSE,
                     col_types = NULL) {
  col_select <- with_col_types(defused_col_select(), col_types, sys.call())
  read_files(file, "dbf", "\\.dbf$", col_select, n_max, as.is, encoding, FALSE, text, id,
             progress, sys.call(), recursive)
}

read_files <- function(file, format, pattern, col_select, n_max, as.is, encoding, verify, text,
                       id, progress, call, recursive = FALSE) {
  file <- downloaded_paths(file)
  check_paths(file, "file", call)
  check_count(n_max, "n_max", call)
  check_flag(as.is, "as.is", call)
  check_flag(verify, "verify", call)
  check_flag(text, "text", call)
  check_progress(progress, call)
  check_flag(recursive, "recursive", call)
  if (!is.null(id) && (!is.character(id) || length(id) != 1L || is.na(id) || !nzchar(id))) {
    stop(argument_error("`id` must be a column name or NULL.", call))
  }
  resolved <- resolve_encoding(encoding, call)
  paths <- as.vector(expand_inputs(path.expand(file), pattern, recursive, call))
  if (length(paths) == 0L) stop(input_error(file[1L], "holds no file to read", call = call))
  for (path in paths) {
    problem <- input_problem(path)
    if (!is.null(problem)) signal_from(problem, call)
  }
  read_tables(paths, rep(format, length(paths)), col_select, n_max, as.is, resolved, verify,
              text, id, progress, call)
}
