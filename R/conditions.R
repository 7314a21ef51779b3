# Every error of the package is a "quarnelo_error" (and every warning a
# "quarnelo_warning") with a more specific class in front, so that callers can
# catch a whole family or one case. The helpers build condition objects
# without signalling them: the conversion helpers return them, and the
# exported functions signal them with their own call.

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

# Signals a condition built by the helpers as coming from `call`.
signal_from <- function(condition, call) {
  condition$call <- call
  if (inherits(condition, "error")) stop(condition) else warning(condition)
}

input_error <- function(path, problem) {
  quarnelo_error(
    sprintf("Input file '%s' %s.", path, problem),
    class = "quarnelo_input_error", file = path
  )
}

output_error <- function(path, problem) {
  quarnelo_error(
    sprintf("Output file '%s' %s.", path, problem),
    class = "quarnelo_output_error", file = path
  )
}

argument_error <- function(message, call) {
  quarnelo_error(message, class = "quarnelo_argument_error", call = call)
}

# A non-zero status of the native converter. The native text is fixed and names
# no file, so the message adds the paths (the output's only when the user chose
# it, not for a temporary file).
conversion_error <- function(status, text, input, output = NULL) {
  target <- if (is.null(output)) "" else sprintf(" to '%s'", output)
  message <- sprintf(
    "Cannot convert '%s'%s: %s (status %d).", input, target, text, status
  )
  if (status == 8L) {
    message <- paste0(
      message, "\nThe file '", input, "' is damaged or incomplete. If it was ",
      "downloaded with download.file() on Windows, download it again with ",
      "mode = \"wb\"."
    )
  }
  quarnelo_error(
    message, class = "quarnelo_conversion_error",
    file = input, output = output, status = status, native_message = text
  )
}

checksum_error <- function(path, stored, computed) {
  quarnelo_error(
    sprintf(paste0(
      "The file '%s' is damaged: its stored check value is %s but the ",
      "decompressed table has %s. Download it again, or use verify = FALSE ",
      "to accept the table as it is."
    ), path, stored, computed),
    class = "quarnelo_checksum_error",
    file = path, stored = stored, computed = computed
  )
}

plain_dbf_warning <- function(path, action) {
  quarnelo_warning(
    sprintf(paste0(
      "'%s' is not compressed: it is a plain DBF table under a .dbc name, ",
      "so it was %s as it is."
    ), path, action),
    class = "quarnelo_plain_dbf_warning", file = path
  )
}

# One error for a vector of conversions: lists every failed input with the
# reason, and keeps the individual conditions for programmatic use.
batch_error <- function(input, conditions, total) {
  reasons <- vapply(conditions, function(e) {
    gsub("\n", " ", conditionMessage(e), fixed = TRUE)
  }, "")
  quarnelo_error(
    paste0(
      sprintf("%d of %d files could not be converted:\n", length(input), total),
      paste0("* ", input, ": ", reasons, collapse = "\n")
    ),
    class = "quarnelo_batch_error",
    failures = data.frame(input = input, reason = reasons),
    conditions = conditions
  )
}
