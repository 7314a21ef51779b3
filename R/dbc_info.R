#' Describe the table in a .dbc or .dbf file
#'
#' Reads only the header of a ".dbc" file, or of a ".dbf" file, and describes
#' the table in it without decompressing anything.
#'
#' A file is taken as a plain ".dbf" table when its size is exactly that of its
#' header and records (with or without an end byte), whatever its name, and as
#' a ".dbc" file otherwise.
#'
#' @param file Path of the file.
#'
#' @return An object of class `quarnelo_dbc_info`: a list with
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
#'   \item{`fields`}{a data frame with one row per field: `name`, `type` (the
#'     DBF type letter, such as `"C"` for text, `"N"` for numbers, `"D"` for
#'     dates), `length` and `decimals`.}
#' }
#' It has a print method.
#'
#' @section Errors:
#' `quarnelo_input_error` when the file does not exist, and
#' `quarnelo_header_error` (both of class `quarnelo_error`) when it holds no
#' valid DBF header.
#'
#' @seealso [read_dbc()] to read the records.
#' @export
#' @examples
#' dbc <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
#' info <- dbc_info(dbc)
#' info
#' head(info$fields)
dbc_info <- function(file) {
  call <- sys.call()
  check_paths(file, "file", call)
  if (length(file) != 1L) stop(argument_error("`file` must be one path.", call))
  file <- path.expand(file)
  problem <- input_problem(file)
  if (!is.null(problem)) signal_from(problem, call)

  bad <- function(reason) signal_from(header_error(file, reason), call)
  fixed <- read_fixed_header(file)
  if (is.null(fixed) || length(fixed$bytes) < 32L) {
    bad("it is shorter than the 32 bytes that start a DBF header")
  }
  size <- fixed$header_size
  if (size < 33) bad(sprintf("its header size, %d bytes, is too small", size))
  if (size > file.size(file)) {
    bad(sprintf("its header size, %d bytes, is larger than the file", size))
  }
  header <- read_header_bytes(file, size)
  offsets <- descriptor_offsets(header)
  if (is.null(offsets)) bad("its field descriptors have no 0x0D terminator")

  plain <- is_plain_dbf(file, fixed)
  structure(
    list(
      file = file,
      format = if (plain) "dbf" else "dbc",
      version = fixed$version,
      last_update = header_date(header[2:4]),
      records = fixed$records,
      record_length = fixed$record_length,
      header_size = size,
      check_value = if (plain) NA_character_ else stored_check_value(file, size),
      fields = field_table(header, offsets)
    ),
    class = "quarnelo_dbc_info"
  )
}

header_error <- function(path, reason) {
  quarnelo_error(
    sprintf("'%s' has no valid DBF header: %s.", path, reason),
    class = "quarnelo_header_error", file = path
  )
}

# The date is stored as years since 1900, month and day.
header_date <- function(bytes) {
  parts <- as.integer(bytes)
  as.Date(sprintf("%04d-%02d-%02d", 1900L + parts[1], parts[2], parts[3]),
          format = "%Y-%m-%d")
}

# Besides the name, a descriptor holds the type letter in byte 11, the length
# in byte 16 and the decimal count in byte 17.
field_table <- function(header, offsets) {
  type <- header[offsets + 12L]
  type[type == as.raw(0)] <- charToRaw(" ")
  data.frame(
    name = vapply(offsets, function(at) rawToChar(field_name_bytes(header, at)), ""),
    type = vapply(type, rawToChar, ""),
    length = as.integer(header[offsets + 17L]),
    decimals = as.integer(header[offsets + 18L])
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
  cat(lines, sprintf("  fields (%d):", nrow(x$fields)), sep = "\n")
  print(x$fields, row.names = FALSE)
  invisible(x)
}
