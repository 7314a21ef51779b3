# The header of a table file, read by the native reader: the one place in R
# that learns what a file holds (format, records, fields) without reading its
# records. Paths are expanded and checked by the caller.

# A list: problem ("none", "not_a_table", "cannot_open", "read_failed"),
# reason, content, file_size, format ("dbc" or "dbf"), version, update_year,
# update_month, update_day, records, header_size, record_length,
# declared_size, terminated, names_utf8, text_mode_damage, stored_crc (8
# hexadecimal digits, "" for a plain table) and fields: a list of name (raw vectors), type, length,
# decimals, offset and kind ("text", "integer", "double", "date", "logical").
# text_mode_damage tells that the header was read with text-mode download
# damage undone, which the core does when only so is it a header.
read_header <- function(path, format = "detect") {
  .Call(native$qio_header, native_path(path), format)
}

# The header of `path`, or the condition that says why it has none.
header_or_problem <- function(path, format = "detect") {
  header <- read_header(path, format)
  switch(header$problem,
    none = header,
    not_a_table = outcome_condition(list(kind = "not_a_table", message = header$message), path),
    input_error(path, sprintf("cannot be read (%s)", header$system_message))
  )
}
