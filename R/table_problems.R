# What went wrong with a table, in an analyst's words: the outcome that the
# native reader reports for a file, turned into a condition.

# NULL when `info` (a file's outcome from the native reader) is a success,
# else the condition that says what is wrong with the file at `path`: the
# reader's own stops, or the job's verdict (its kind and words).
table_problem <- function(path, info, header = NULL) {
  if (identical(info$filler_stop, "invalid_utf8")) {
    return(encoding_error(rawToChar(info$bad_text), "UTF-8", path))
  }
  if (identical(info$filler_stop, "plan_mismatch")) {
    return(input_error(path, "changed while it was being read"))
  }
  if (info$status %in% c("ok", "skipped")) return(NULL)
  if (identical(info$status, "stopped") &&
      (isTRUE(info$reached_limit) || isTRUE(info$stopped_by_callback))) {
    return(NULL)
  }
  outcome_condition(info, path)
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
