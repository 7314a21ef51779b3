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
# strings costs little memory; checking every string of a large table
# afterwards makes R collect garbage again and again. Fields are placed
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

# Which values recode_text() looks at: for a table whose records take more
# than `scan_above` bytes, the cells found by wide_cells(); for a smaller one,
# or without a layout, every value (NULL), which is then quicker to check one
# by one than the bytes of the file are to scan.
text_cells <- function(path, header, encoding, scan_above = 16 * 2^20) {
  if (is.null(encoding)) return(NULL)
  records_size <- header$records * header$record_length
  if (is.na(records_size) || records_size <= scan_above) return(NULL)
  wide_cells(path, header)
}

# Converts column names, character columns and factor levels to UTF-8.
# `cells` (from text_cells()) limits the work on character columns to the
# values that are not ASCII; NULL means every value.
recode_text <- function(data, encoding, cells, call) {
  if (is.null(encoding)) return(data)
  if (length(cells) != length(data)) cells <- NULL
  text <- which(vapply(data, function(x) is.character(x) || is.factor(x), NA))
  values <- function(j) {
    x <- data[[j]]
    if (is.factor(x)) levels(x) else if (is.null(cells)) x else x[cells[[j]]]
  }
  if (identical(encoding, "auto") || is_utf8_name(encoding)) {
    invalid <- first_invalid_utf8(c(list(names(data)), lapply(text, values)))
    if (is.na(invalid)) {
      encoding <- "UTF-8"
    } else if (identical(encoding, "auto")) {
      encoding <- "CP850"
    } else {
      stop(encoding_error(invalid, encoding, call))
    }
  }
  recode <- if (encoding == "UTF-8") mark_utf8 else function(x) from_encoding(x, encoding, call)
  for (j in text) {
    x <- data[[j]]
    if (is.factor(x)) {
      levels(x) <- recode(levels(x))
    } else if (is.null(cells)) {
      x <- recode(x)
    } else {
      at <- cells[[j]]
      if (length(at) == 0L) next
      x[at] <- recode(x[at])
    }
    data[[j]] <- x
  }
  names(data) <- recode(names(data))
  data
}

# The first value, in a list of character vectors, that is not valid UTF-8;
# NA when all are.
first_invalid_utf8 <- function(vectors) {
  for (x in vectors) {
    valid <- validUTF8(x)
    if (!all(valid)) return(x[!valid][1L])
  }
  NA_character_
}

encoding_error <- function(value, encoding, call) {
  quarnelo_error(
    sprintf(
      "The text '%s' is not valid in the encoding \"%s\"; try encoding = \"auto\" or NULL.",
      iconv(value, "", "ASCII", sub = "byte"), encoding
    ),
    class = "quarnelo_encoding_error", call = call
  )
}

# Marks text known to be valid UTF-8 as such. In a UTF-8 session unmarked text
# is taken as UTF-8 already, and enc2utf8() marks just the values that are not
# ASCII, leaving a column of plain ASCII untouched and uncopied.
mark_utf8 <- function(x) {
  if (l10n_info()[["UTF-8"]]) return(enc2utf8(x))
  Encoding(x) <- "UTF-8"
  x
}

# Converts from another encoding. Values are mostly ASCII and repeated, so
# only the distinct values that are not ASCII are converted and spread back.
from_encoding <- function(x, encoding, call) {
  values <- unique(x)
  wide <- values[!is.na(values) & non_ascii(values)]
  if (length(wide) == 0L) return(x)
  converted <- iconv(wide, encoding, "UTF-8")
  if (anyNA(converted)) stop(encoding_error(wide[is.na(converted)][1L], encoding, call))
  at <- match(x, wide)
  hit <- which(!is.na(at))
  x[hit] <- converted[at[hit]]
  x
}

# Values that hold a byte above 127. Counting characters tells them apart
# only where text is read as UTF-8; elsewhere all values are taken, which
# converts ASCII to itself in the encodings of DBF files.
non_ascii <- function(x) {
  if (!l10n_info()[["UTF-8"]]) return(rep(TRUE, length(x)))
  chars <- nchar(x, "chars", allowNA = TRUE)
  is.na(chars) | chars != nchar(x, "bytes")
}
