# Text encodings of read_dbc(): DBF files do not say how their text is
# encoded, and read.dbf() returns the bytes unmarked.

check_encoding <- function(encoding, call) {
  if (is.null(encoding)) return(invisible())
  if (!is.character(encoding) || length(encoding) != 1L || is.na(encoding)) {
    stop(argument_error("`encoding` must be \"auto\", an encoding name or NULL.", call))
  }
  if (encoding != "auto" && !is_utf8_name(encoding)) {
    known <- tryCatch({
      iconv("", encoding, "UTF-8")
      TRUE
    }, error = function(e) FALSE)
    if (!known) {
      stop(quarnelo_error(
        sprintf("Unknown encoding \"%s\": see iconvlist().", encoding),
        class = "quarnelo_encoding_error", call = call
      ))
    }
  }
}

is_utf8_name <- function(encoding) toupper(encoding) %in% c("UTF-8", "UTF8")

# For each field, the records whose value holds a byte above 127: only those
# values can differ between encodings, and in most tables they are few or
# none. Records are fixed-width, so the offsets of such bytes in the file give
# the record and the field. Scanning the bytes before read.dbf() has built its
# strings is cheap; checking every string afterwards is not. Fields are placed
# as read.dbf() places them: one after the other from byte 1 of the record, by
# the length in byte 16 of their descriptors. NULL when they do not fit in the
# record: read.dbf() then reads beyond it, and every value is looked at.
wide_cells <- function(path, header) {
  size <- header$header_size
  width <- header$record_length
  records <- header$records
  if (anyNA(c(size, width, records)) || width == 0) return(NULL)
  bytes <- read_header_bytes(path, size)
  offsets <- descriptor_offsets(bytes)
  widths <- as.integer(bytes[offsets + 17L])
  if (is.null(offsets) || sum(widths) + 1 > width ||
      file.size(path) < size + records * width) {
    return(NULL)
  }
  # Field i starts at byte starts[i] of a record; byte 0 is the deletion flag.
  starts <- cumsum(c(1L, widths))[seq_along(widths)]
  at <- high_byte_offsets(path, size, records * width)
  field <- findInterval(at %% width, starts)
  record <- at %/% width + 1
  inside <- field > 0L
  lapply(split(record[inside], factor(field[inside], levels = seq_along(widths))), unique)
}

# Offsets, from `from`, of the bytes above 127 among the next `count` bytes.
# Each chunk is read as one string and searched with a regular expression,
# which needs far less memory than comparing a raw vector byte by byte; a
# chunk with NUL bytes, which a string cannot hold, is compared as raw bytes.
high_byte_offsets <- function(path, from, count, chunk = 1048576) {
  con <- file(path, "rb")
  on.exit(close(con))
  found <- list()
  done <- 0
  while (done < count) {
    size <- min(chunk, count - done)
    seek(con, from + done)
    text <- tryCatch(readChar(con, size, useBytes = TRUE), warning = function(w) NULL)
    if (is.null(text)) {
      seek(con, from + done)
      hits <- which(readBin(con, "raw", size) > as.raw(0x7F))
    } else if (length(text) == 0L) {
      break
    } else {
      hits <- gregexpr("[\\x80-\\xff]", text, perl = TRUE, useBytes = TRUE)[[1L]]
      hits <- if (hits[1L] == -1L) integer() else as.vector(hits)
    }
    found[[length(found) + 1L]] <- hits - 1 + done
    done <- done + size
  }
  unlist(found)
}

# Converts column names, character columns and factor levels to UTF-8.
# `cells` (from wide_cells()) limits the work on character columns to the
# values that are not ASCII; NULL means every value.
recode_text <- function(data, encoding, cells, call) {
  if (is.null(encoding)) return(data)
  if (length(cells) != length(data)) cells <- NULL
  text <- which(vapply(data, function(x) is.character(x) || is.factor(x), NA))
  rows <- function(j) if (is.null(cells)) seq_len(nrow(data)) else cells[[j]]
  values <- function(j) {
    x <- data[[j]]
    if (is.factor(x)) levels(x) else x[rows(j)]
  }
  if (identical(encoding, "auto")) {
    utf8 <- all(validUTF8(names(data))) &&
      all(vapply(text, function(j) all(validUTF8(values(j))), NA))
    encoding <- if (utf8) "UTF-8" else "CP850"
  }
  for (j in text) {
    x <- data[[j]]
    if (is.factor(x)) {
      levels(x) <- to_utf8(levels(x), encoding, call)
    } else {
      at <- rows(j)
      if (length(at) == 0L) next
      x[at] <- to_utf8(x[at], encoding, call)
    }
    data[[j]] <- x
  }
  names(data) <- to_utf8(names(data), encoding, call)
  data
}

to_utf8 <- function(x, encoding, call) {
  if (is_utf8_name(encoding)) {
    converted <- x
    Encoding(converted) <- "UTF-8"
    invalid <- !validUTF8(x)
  } else {
    converted <- iconv(x, encoding, "UTF-8")
    invalid <- is.na(converted) & !is.na(x)
  }
  if (any(invalid)) {
    stop(quarnelo_error(
      sprintf(
        "The text '%s' is not valid in the encoding \"%s\"; try encoding = \"auto\" or NULL.",
        iconv(x[invalid][1L], "", "ASCII", sub = "byte"), encoding
      ),
      class = "quarnelo_encoding_error", call = call
    ))
  }
  converted
}
