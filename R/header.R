# The header of a table file, read by the native reader: the one place in R
# that learns what a file holds (format, records, fields) without reading its
# records. Paths are expanded and checked by the caller.

# A list: problem ("none", "not_a_table", "cannot_open", "read_failed"),
# reason, content, file_size, format ("dbc" or "dbf"), version, update_year,
# update_month, update_day, records, header_size, record_length,
# declared_size, terminated, names_utf8, stored_crc (8 hexadecimal digits, ""
# for a plain table) and fields: a list of name (raw vectors), type, length,
# decimals, offset and kind ("text", "integer", "double", "date", "logical").
# With `undo`, the header as it reads once text-mode download damage is
# undone (see dbc_repair()).
read_header <- function(path, format = "detect", undo = FALSE) {
  .Call(native$qio_header, enc2native(path), format, undo)
}

# The header of `path`, or the condition that says why it has none.
header_or_problem <- function(path, format = "detect", undo = FALSE) {
  header <- read_header(path, format, undo)
  switch(header$problem,
    none = header,
    not_a_table = outcome_condition(list(kind = "not_a_table", message = header$message), path),
    input_error(path, sprintf("cannot be read (%s)", header$system_message))
  )
}
