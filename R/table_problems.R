# What went wrong with a table, in an analyst's words: the outcome that the
# native reader reports for a file, turned into a condition.

# NULL when `info` (a file's outcome from the native reader) is a success,
# else the condition that says what is wrong with the file at `path`.
table_problem <- function(path, info, header = NULL) {
  if (identical(info$filler_stop, "invalid_utf8")) {
    return(encoding_error(rawToChar(info$bad_text), "UTF-8", path))
  }
  if (identical(info$filler_stop, "plan_mismatch")) {
    return(input_error(path, "changed while it was being read"))
  }
  switch(info$status,
    ok = , skipped = NULL,
    stopped = if (isTRUE(info$reached_limit) || isTRUE(info$stopped_by_callback)) NULL else
      input_error(path, "could not be read to its end"),
    cannot_open = input_error(path, sprintf("cannot be opened (%s)", info$system_message)),
    read_failed = input_error(path, sprintf("could not be read (%s)", info$system_message)),
    not_a_table = header_error(path, info$reason, info$content),
    truncated = incomplete_error(
      path, promised = info$records_declared,
      held = records_held(info),
      file_size = if (is.null(header)) NA else header$file_size
    ),
    incomplete = incomplete_error(path, promised = info$records_declared, held = records_held(info)),
    damaged = damaged_error(path, "its compressed data is not valid"),
    too_long = damaged_error(path, sprintf(
      "it decompresses to more than the %s bytes its header declares",
      format_count(info$declared_size)
    )),
    checksum_mismatch = checksum_error(path, info$stored_crc, info$computed_crc),
    input_error(path, sprintf("could not be read (%s)", info$status))
  )
}

# The whole records in the part of a table that was decoded.
records_held <- function(info) {
  if (is.null(info$records_read)) return(NA)
  info$records_read
}

# Whether a failure may come from a download in text mode, which a repair can
# undo: any sign of damaged content.
repairable <- function(condition) {
  inherits(condition, c("quarnelo_damaged_error", "quarnelo_incomplete_error",
                        "quarnelo_checksum_error", "quarnelo_header_error"))
}

# Whether the file at `path` shows the mark of a download in text mode: at
# least one line feed byte, and every one after a carriage return.
shows_text_mode_damage <- function(path) {
  isTRUE(.Call(native$qio_scan_text_mode, enc2native(path)))
}

# After `condition` (a failure reading `path`): TRUE when the file should be
# read again with the text-mode damage undone, FALSE when not; stops when
# the damage is there but no check value could tell a repair right.
retry_undone <- function(path, condition, header, call) {
  if (!repairable(condition) || !shows_text_mode_damage(path)) return(FALSE)
  if (!is.null(header) && identical(header$stored_crc, "00000000")) {
    signal_from(unverified_repair_error(path), call)
  }
  TRUE
}
