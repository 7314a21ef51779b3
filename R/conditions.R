# Every error of the package is a "quarnelo_error" (and every warning a
# "quarnelo_warning") with a more specific class in front, so that callers can
# catch a whole family or one case. The constructors build condition objects
# without signalling them: per-file helpers return them, and the exported
# functions signal them with their own call.

quarnelo_error <- function(message, class = character(), call = NULL, ...) {
  structure(
    class = c(class, "quarnelo_error", "error", "condition"),
    list(message = message, call = call, ...)
  )
}

quarnelo_warning <- function(message, class = character(), call = NULL, ...) {
  structure(
    class = c(class, "quarnelo_warning", "warning", "condition"),
    list(message = message, call = call, ...)
  )
}

# Signals a condition built by the constructors as coming from `call`.
signal_from <- function(condition, call) {
  condition$call <- call
  if (inherits(condition, "error")) stop(condition) else warning(condition)
}

argument_error <- function(message, call = NULL) {
  quarnelo_error(message, class = "quarnelo_argument_error", call = call)
}

input_error <- function(path, problem, ...) {
  quarnelo_error(
    sprintf("Input file '%s' %s.", path, problem),
    class = "quarnelo_input_error", file = path, ...
  )
}

output_error <- function(path, problem, ...) {
  quarnelo_error(
    sprintf("Output file '%s' %s.", path, problem),
    class = "quarnelo_output_error", file = path, ...
  )
}

exists_error <- function(path) {
  output_error(path, "already exists; use overwrite = TRUE to replace it")
}

# The condition classes of the table job's outcome kinds (src/table/table_job.h):
# the job decides what is wrong with a file and words it; R only names the
# class.
outcome_classes <- list(
  cannot_open = "quarnelo_input_error",
  unreadable = "quarnelo_input_error",
  changed = "quarnelo_input_error",
  not_a_table = "quarnelo_header_error",
  compressed_table = "quarnelo_input_error",
  not_whole_table = "quarnelo_input_error",
  incomplete = "quarnelo_incomplete_error",
  damaged = "quarnelo_damaged_error",
  # A whole stream that holds too few records: damage, and an incomplete table.
  short_table = c("quarnelo_damaged_error", "quarnelo_incomplete_error"),
  checksum_mismatch = "quarnelo_checksum_error",
  unverified_repair = "quarnelo_damaged_error",
  no_damage = "quarnelo_repair_error",
  invalid_text = "quarnelo_encoding_error",
  disk_failure = "quarnelo_output_error",
  output_exists = "quarnelo_output_error"
)

# The condition of a failed job outcome (a list with `kind` and `message`),
# naming `input`, or `output` for a failure of the output; NULL for success.
# `hint`: say how verify = FALSE accepts a table that does not match its
# CRC-32 (not for a repair, which only a match accepts).
outcome_condition <- function(outcome, input, output = NULL, hint = TRUE) {
  if (identical(outcome$kind, "ok")) return(NULL)
  class <- outcome_classes[[outcome$kind]]
  if (is.null(class)) class <- "quarnelo_input_error"
  if (outcome$kind == "output_exists") return(exists_error(output))
  about <- if (outcome$kind == "disk_failure") output else input
  message <- sprintf("'%s' %s.", about, outcome$message)
  if (outcome$kind == "checksum_mismatch" && hint) {
    message <- paste(message, "Use verify = FALSE to accept the table as it is.")
  }
  quarnelo_error(message, class = class, file = about, kind = outcome$kind,
                 stored = outcome$stored_crc, computed = outcome$computed_crc)
}

# The warnings of a job outcome, naming `input`.
outcome_warnings <- function(outcome, input) {
  classes <- c(repaired = "quarnelo_repair_warning", plain_table = "quarnelo_plain_dbf_warning")
  lapply(seq_along(outcome$warning_kinds), function(i) {
    quarnelo_warning(sprintf("'%s' %s.", input, outcome$warning_messages[i]),
                     class = classes[[outcome$warning_kinds[i]]], file = input)
  })
}

# Signals the outcome of a job: its warnings, then its error.
signal_outcome <- function(outcome, input, output = NULL, call = NULL, hint = TRUE) {
  for (w in outcome_warnings(outcome, input)) {
    if (is.null(call)) warning(w) else signal_from(w, call)
  }
  condition <- outcome_condition(outcome, input, output, hint)
  if (!is.null(condition)) {
    if (is.null(call)) stop(condition) else signal_from(condition, call)
  }
  invisible(outcome)
}

encoding_error <- function(value, encoding, path = NULL) {
  where <- if (is.null(path)) "" else sprintf(" in '%s'", path)
  quarnelo_error(
    sprintf(
      "The text '%s'%s is not valid in the encoding \"%s\"; try encoding = \"auto\" or NULL.",
      printable(value), where, encoding
    ),
    class = "quarnelo_encoding_error", file = path
  )
}

column_error <- function(unknown, available) {
  suggestions <- suggest_names(unknown, available)
  hints <- sprintf(" Did you mean %s for '%s'?", suggestions, unknown)[nzchar(suggestions)]
  quarnelo_error(
    sprintf(
      "Unknown column%s in `col_select`: %s.%s The table has: %s.",
      if (length(unknown) > 1L) "s" else "",
      paste0("'", unknown, "'", collapse = ", "), paste(hints, collapse = ""),
      paste(available, collapse = ", ")
    ),
    class = "quarnelo_column_error", columns = unknown
  )
}

dependency_error <- function(package, purpose) {
  quarnelo_error(
    sprintf("The package '%s' is needed %s; install it with install.packages(\"%s\").",
            package, purpose, package),
    class = "quarnelo_dependency_error", package = package
  )
}

# A failure of the native .dbc writer that is not about the input's content.
compression_error <- function(path, problem) {
  quarnelo_error(sprintf("Cannot compress '%s': %s.", path, problem),
                 class = "quarnelo_conversion_error", file = path)
}

write_error <- function(path, detail = NULL) {
  reason <- if (is.null(detail)) "" else sprintf(" (%s)", detail)
  output_error(path, sprintf(
    "could not be written%s; is the disk full, or the folder not writable?", reason
  ))
}

plain_dbf_warning <- function(path, action) {
  quarnelo_warning(
    sprintf(paste0(
      "'%s' is not compressed: it is a plain DBF table%s, so it was %s as it is."
    ), path, if (grepl("\\.dbc$", path, ignore.case = TRUE)) " under a .dbc name" else "", action),
    class = "quarnelo_plain_dbf_warning", file = path
  )
}

repair_warning <- function(path) {
  quarnelo_warning(
    sprintf(paste0(
      "'%s' was damaged by a download in text mode (every line feed byte had become ",
      "a carriage return and a line feed); the damage was undone and the table matches ",
      "its check value. Download with download.file(..., mode = \"wb\") to avoid it."
    ), path),
    class = "quarnelo_repair_warning", file = path
  )
}

# A text-mode download that cannot be repaired with certainty.
unverified_repair_error <- function(path) {
  quarnelo_error(
    sprintf(paste0(
      "'%s' looks damaged by a download in text mode, but it stores no check value, so a ",
      "repair could not be verified. Download it again with download.file(..., mode = \"wb\"), ",
      "or repair it with dbc_repair(verify = FALSE) at your own risk."
    ), path),
    class = c("quarnelo_damaged_error"), file = path
  )
}

unknown_encoding_error <- function(encoding) {
  quarnelo_error(sprintf("Unknown encoding \"%s\": see iconvlist().", encoding),
                 class = "quarnelo_encoding_error")
}

# What a worker process of a batch reports when it failed outside the work.
worker_error <- function(message) {
  quarnelo_error(message, class = "quarnelo_worker_error")
}

type_warning <- function(column, files, kinds, chosen) {
  quarnelo_warning(
    sprintf(
      "Column '%s' has different types in the files (%s); it is read as %s.",
      column, paste0(basename(files), ": ", kinds, collapse = ", "), chosen
    ),
    class = "quarnelo_type_warning", column = column, files = files
  )
}

# One error for a vector of files: lists every failed input with the reason,
# and keeps the individual conditions for programmatic use.
batch_error <- function(input, conditions, total, verb = "converted") {
  reasons <- vapply(conditions, function(e) {
    gsub("\n", " ", conditionMessage(e), fixed = TRUE)
  }, "")
  quarnelo_error(
    paste0(
      sprintf("%d of %d files could not be %s:\n", length(input), total, verb),
      paste0("* ", input, ": ", reasons, collapse = "\n")
    ),
    class = "quarnelo_batch_error",
    failures = data.frame(input = input, reason = reasons),
    conditions = conditions
  )
}

# A value with its bytes above 127 shown in hexadecimal, whatever the session's
# encoding.
printable <- function(value) {
  bytes <- charToRaw(value)
  wide <- bytes > as.raw(0x7F)
  if (!any(wide)) return(value)
  parts <- ifelse(wide, sprintf("<%02x>", as.integer(bytes)), vapply(bytes, rawToChar, ""))
  paste(parts, collapse = "")
}

format_count <- function(x) format(x, big.mark = ",", scientific = FALSE, trim = TRUE)
