#' Describe the table in a .dbc or .dbf file
#'
#' Reads only the header of a ".dbc" file, or of a ".dbf" file, and describes
#' the table in it without decompressing anything. Given several files, a
#' folder or a path with wildcards, it returns a catalogue of them: a data
#' frame of one row per file.
#'
#' A file is taken as a plain ".dbf" table when its size is exactly that of its
#' header and records (with or without an end byte), whatever its name, and as
#' a ".dbc" file otherwise. A header whose descriptors lack their 0x0D
#' terminator is accepted, as the readers accept it.
#'
#' @param file Path of the file; or paths of several files, of folders of
#'   ".dbc" files or with wildcards, for a catalogue.
#' @param recursive For folders, look in their subfolders too?
#'
#' @return For one file, an object of class `quarnelo_dbc_info`: a list with
#' \describe{
#'   \item{`file`}{the path;}
#'   \item{`format`}{`"dbc"` or `"dbf"`;}
#'   \item{`version`}{the DBF version byte (3 for dBase III without memo);}
#'   \item{`last_update`}{the last-update date stored in the header, a
#'     [Date] (`NA` when the bytes are no valid date);}
#'   \item{`records`}{the number of records;}
#'   \item{`record_length`}{the length of one record in bytes, its deletion
#'     flag included;}
#'   \item{`header_size`}{the size of the header in bytes;}
#'   \item{`check_value`}{for a ".dbc" file, the stored CRC-32 of the
#'     decompressed table as 8 hexadecimal digits (`"00000000"` means none);
#'     `NA` for a ".dbf" file;}
#'   \item{`text_mode_damage`}{`TRUE` when the file was damaged by a
#'     download in text mode (see [dbc_repair()]) in a way that breaks its
#'     header: the header is then described as it reads with the damage
#'     undone, as [read_dbc()] reads it;}
#'   \item{`fields`}{a data frame with one row per field: `name`, `type` (the
#'     DBF type letter, such as `"C"` for text, `"N"` for numbers, `"D"` for
#'     dates), `length`, `decimals` and `column` (the type of column
#'     [read_dbc()] makes of it).}
#' }
#' It has a print method.
#'
#' For several files, a data frame with one row per file: `file`, `format`,
#' `records`, `record_length`, `fields` (the number of fields),
#' `check_value`, `last_update` and `size` (of the file, in bytes). A file
#' whose header cannot be read has `NA` there, and one warning of class
#' `quarnelo_info_warning` names them all with the reason; [dbc_verify()]
#' decodes the files too.
#'
#' @section Errors:
#' `quarnelo_input_error` when the file does not exist or cannot be read, and
#' `quarnelo_header_error` (both of class `quarnelo_error`) when it holds no
#' DBF header: the message says what it is instead when it can tell (an HTML
#' page, a ZIP archive, ...).
#'
#' @seealso [read_dbc()] to read the records.
#' @export
#' @examples
#' dbc <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
#' info <- dbc_info(dbc)
#' info
#' head(info$fields)
#' dbc_info(dirname(dbc))
dbc_info <- function(file, recursive = FALSE) {
  call <- sys.call()
  check_paths(file, "file", call)
  if (length(file) != 1L || dir.exists(file) || !file.exists(file) && grepl("[*?[]", file)) {
    return(catalogue_files(file, recursive, call))
  }
  file <- path.expand(file)
  problem <- input_problem(file)
  if (!is.null(problem)) signal_from(problem, call)
  header <- header_or_problem(file)
  if (inherits(header, "condition")) signal_from(header, call)

  plain <- header$format == "dbf"
  native_encoding <- if (isTRUE(header$names_utf8)) "utf8" else "cp850"
  fields <- header$fields
  structure(
    list(
      file = file,
      format = header$format,
      version = header$version,
      last_update = header_date(header),
      records = header$records,
      record_length = header$record_length,
      header_size = header$header_size,
      check_value = if (plain) NA_character_ else header$stored_crc,
      text_mode_damage = isTRUE(header$text_mode_damage),
      fields = data.frame(
        name = decode_names(header, native_encoding),
        type = fields$type,
        length = fields$length,
        decimals = fields$decimals,
        column = vapply(fields$kind, kind_label, "", USE.NAMES = FALSE)
      )
    ),
    class = "quarnelo_dbc_info"
  )
}

#' @export
print.quarnelo_dbc_info <- function(x, ...) {
  format_name <- c(dbc = ".dbc (compressed)", dbf = ".dbf (plain table)")
  lines <- c(
    sprintf("<dbc_info> %s", basename(x$file)),
    sprintf("  format:        %s", format_name[[x$format]]),
    sprintf("  version:       0x%02X", x$version),
    sprintf("  last update:   %s", format(x$last_update)),
    sprintf("  records:       %.0f", x$records),
    sprintf("  record length: %.0f bytes", x$record_length),
    sprintf("  header size:   %.0f bytes", x$header_size)
  )
  if (x$format == "dbc") {
    lines <- c(lines, sprintf("  check value:   %s", x$check_value))
  }
  if (isTRUE(x$text_mode_damage)) {
    lines <- c(lines, paste("  damaged by a download in text mode; read_dbc() undoes it,",
                            "dbc_repair() keeps a repaired copy"))
  }
  cat(lines, sprintf("  fields (%d):", nrow(x$fields)), sep = "\n")
  print(x$fields, row.names = FALSE)
  invisible(x)
}
