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

# Converts column names, character columns and factor levels to UTF-8.
recode_text <- function(data, encoding, call) {
  if (is.null(encoding)) return(data)
  text <- which(vapply(data, function(x) is.character(x) || is.factor(x), NA))
  if (identical(encoding, "auto")) {
    utf8 <- all(validUTF8(names(data))) &&
      all(vapply(data[text], function(x) all(validUTF8(text_of(x))), NA))
    encoding <- if (utf8) "UTF-8" else "CP850"
  }
  recode <- function(x) to_utf8(x, encoding, call)
  data[text] <- lapply(data[text], function(x) {
    if (is.factor(x)) {
      levels(x) <- recode(levels(x))
      x
    } else {
      recode(x)
    }
  })
  names(data) <- recode(names(data))
  data
}

text_of <- function(x) if (is.factor(x)) levels(x) else x

# Text read from a file carries no encoding mark. Tables hold hundreds of
# thousands of values, nearly all plain ASCII and most of them repeated, so the
# work is done on the distinct values that are not ASCII and spread back.
to_utf8 <- function(x, encoding, call) {
  if (is_utf8_name(encoding)) {
    invalid <- x[!validUTF8(x)]
    if (length(invalid) == 0L) return(mark_utf8(x))
  } else {
    values <- unique(x)
    wide <- values[!is.na(values) & non_ascii(values)]
    if (length(wide) == 0L) return(x)
    converted <- iconv(wide, encoding, "UTF-8")
    invalid <- wide[is.na(converted)]
    if (length(invalid) == 0L) {
      at <- match(x, wide)
      hit <- which(!is.na(at))
      x[hit] <- converted[at[hit]]
      return(x)
    }
  }
  stop(quarnelo_error(
    sprintf(
      "The text '%s' is not valid in the encoding \"%s\"; try encoding = \"auto\" or NULL.",
      iconv(invalid[1L], "", "ASCII", sub = "byte"), encoding
    ),
    class = "quarnelo_encoding_error", call = call
  ))
}

# In a UTF-8 session unmarked text is already taken as UTF-8, and enc2utf8()
# marks just the values that are not ASCII.
mark_utf8 <- function(x) {
  if (l10n_info()[["UTF-8"]]) return(enc2utf8(x))
  Encoding(x) <- "UTF-8"
  x
}

# Values that hold a byte above 127. Counting characters tells them apart
# only where text is read as UTF-8; elsewhere all values are taken, which
# converts ASCII to itself.
non_ascii <- function(x) {
  if (!l10n_info()[["UTF-8"]]) return(rep(TRUE, length(x)))
  chars <- nchar(x, "chars", allowNA = TRUE)
  is.na(chars) | chars != nchar(x, "bytes")
}
