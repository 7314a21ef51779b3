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

# A file whose first bytes are no DBF header: an HTML error page saved in
# place of a download, an archive, random bytes.
header_error <- function(path, reason, content = "") {
  what <- if (nzchar(content)) {
    sprintf("it is %s, not a .dbc or .dbf file", content)
  } else {
    sprintf("it holds no DBF header (%s)", reason)
  }
  hint <- if (content %in% c("an HTML page", "an XML document")) {
    " A web site sends such a page in place of a file it cannot serve; download the file again."
  } else {
    ""
  }
  quarnelo_error(
    sprintf("'%s' cannot be read: %s.%s", path, what, hint),
    class = "quarnelo_header_error", file = path, reason = reason, content = content
  )
}

# The hint that ends every message about a damaged or incomplete file.
download_hint <- paste0(
  "Download it again; with download.file(), use mode = \"wb\" so that the ",
  "file is not changed on the way."
)

# The stream ends before its end code, or the table before its records.
incomplete_error <- function(path, promised = NA, held = NA, file_size = NA) {
  detail <- if (!is.na(promised) && !is.na(held)) {
    sprintf("the header promises %s records, the file holds %s", format_count(promised),
            format_count(held))
  } else {
    "its compressed data ends before the end of the table"
  }
  size <- if (!is.na(file_size)) sprintf(" (the file has %s bytes)", format_count(file_size)) else ""
  quarnelo_error(
    sprintf("Incomplete table in '%s': %s%s, as when a download is cut short. %s",
            path, detail, size, download_hint),
    class = "quarnelo_incomplete_error", file = path, promised = promised, held = held
  )
}

# Bad compressed data, or a table longer than its header declares.
damaged_error <- function(path, detail) {
  quarnelo_error(
    sprintf("'%s' is damaged: %s. It was probably damaged in transit. %s", path, detail,
            download_hint),
    class = "quarnelo_damaged_error", file = path
  )
}

checksum_error <- function(path, stored, computed) {
  quarnelo_error(
    sprintf(paste0(
      "'%s' is damaged: its stored check value is %s but the table it holds has %s. %s ",
      "Use verify = FALSE to accept the table as it is."
    ), path, stored, computed, download_hint),
    class = "quarnelo_checksum_error",
    file = path, stored = stored, computed = computed
  )
}

# A failure of the native converter that is not about the input's content.
conversion_error <- function(status, text, input, output) {
  quarnelo_error(
    sprintf("Cannot convert '%s' to '%s': %s (status %d).", input, output, text, status),
    class = "quarnelo_conversion_error",
    file = input, output = output, status = status, native_message = text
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

plain_dbf_warning <- function(path, action) {
  quarnelo_warning(
    sprintf(paste0(
      "'%s' is not compressed: it is a plain DBF table under a .dbc name, ",
      "so it was %s as it is."
    ), path, action),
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

# A file that dbc_repair() was asked to repair but shows no text-mode damage.
no_damage_error <- function(path) {
  quarnelo_error(
    sprintf(paste0("'%s' does not show the damage of a download in text mode ",
                   "(every line feed after a carriage return); it is not changed."), path),
    class = "quarnelo_repair_error", file = path
  )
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
