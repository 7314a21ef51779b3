# Text encodings. DBF files do not say how their text is encoded; the native
# reader decodes UTF-8, code page 850 and Latin-1 itself, and leaves the bytes
# as they are for any other encoding, which iconv() then converts.

# What `encoding` asks of the native reader: list(native = "auto", "utf8",
# "cp850", "latin1" or "bytes"; iconv = the name for iconv() to convert from,
# or NULL).
resolve_encoding <- function(encoding, call) {
  if (is.null(encoding)) return(list(native = "bytes", iconv = NULL))
  if (!is.character(encoding) || length(encoding) != 1L || is.na(encoding) ||
      !nzchar(encoding)) {
    stop(argument_error("`encoding` must be \"auto\", an encoding name or NULL.", call))
  }
  name <- toupper(gsub("[-_ ]", "", encoding))
  native <- switch(name,
    AUTO = "auto",
    UTF8 = "utf8",
    CP850 = , IBM850 = , `850` = "cp850",
    LATIN1 = , ISO88591 = , L1 = "latin1",
    NA_character_
  )
  if (!is.na(native)) return(list(native = native, iconv = NULL))
  known <- tryCatch({
    iconv("a", encoding, "UTF-8")
    TRUE
  }, error = function(e) FALSE)
  if (!known) {
    signal_from(unknown_encoding_error(encoding), call)
  }
  list(native = "bytes", iconv = encoding)
}

# The encoding a file is read in: for "auto", code page 850 from the start
# when the field names are not UTF-8 (the whole table's text decides).
file_encoding <- function(resolved, header) {
  if (resolved$native == "auto" && !isTRUE(header$names_utf8)) "cp850" else resolved$native
}

# Field names decoded as a file's text is, in UTF-8, so that they are always
# text: with the bytes kept (encoding = NULL), the names are decoded as
# "auto" decodes them. `path` names the file in an error.
decode_names <- function(header, native, iconv_from = NULL, path = NULL) {
  fields <- header$fields
  auto <- if (isTRUE(header$names_utf8)) fields$name_utf8 else fields$name_cp850
  switch(native,
    auto = auto,
    utf8 = {
      if (!isTRUE(header$names_utf8)) {
        bad <- fields$name[!validUTF8(fields$name_utf8)][[1L]]
        stop(encoding_error(rawToChar(bad), "UTF-8", path))
      }
      fields$name_utf8
    },
    cp850 = fields$name_cp850,
    latin1 = fields$name_latin1,
    bytes = if (is.null(iconv_from)) {
      auto
    } else {
      convert_text(vapply(fields$name, rawToChar, ""), iconv_from, path)
    }
  )
}

# Converts text from an encoding that iconv() knows into UTF-8. Values are
# mostly ASCII and repeated, so only the distinct values that are not ASCII
# are converted and spread back.
convert_text <- function(x, encoding, path) {
  values <- unique(x)
  wide <- values[!is.na(values) & non_ascii(values)]
  if (length(wide) == 0L) return(x)
  converted <- iconv(wide, encoding, "UTF-8")
  if (anyNA(converted)) stop(encoding_error(wide[is.na(converted)][1L], encoding, path))
  at <- match(x, wide)
  hit <- which(!is.na(at))
  x[hit] <- converted[at[hit]]
  x
}

# Values that hold a byte above 127.
non_ascii <- function(x) {
  grepl("[\x80-\xff]", x, useBytes = TRUE)
}
