# The four bytes after the header of a ".dbc" file are the CRC-32 (as zlib's
# crc32 computes it) of the whole decompressed ".dbf" file, little-endian.
# Values are handled as 8-digit lower-case hexadecimal text.

stored_check_value <- function(path, header_size) {
  con <- file(path, "rb")
  on.exit(close(con))
  seek(con, header_size)
  bytes <- readBin(con, "raw", 4L)
  if (length(bytes) < 4L) return(NA_character_)
  paste(rev(as.character(bytes)), collapse = "")
}

crc32_file <- function(path) {
  value <- digest::digest(file = path, algo = "crc32", serialize = FALSE)
  paste0(strrep("0", 8L - nchar(value)), tolower(value))
}

# NULL when the decompressed table `dbf` matches the value stored in `input`,
# or when the stored value is 0, which means that the file has none.
check_crc <- function(input, dbf, header_size) {
  stored <- stored_check_value(input, header_size)
  if (is.na(stored) || stored == "00000000") return(NULL)
  computed <- crc32_file(dbf)
  if (identical(stored, computed)) NULL else checksum_error(input, stored, computed)
}
