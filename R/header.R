# The first 32 bytes of a DBF header, which a ".dbc" file keeps uncompressed:
# version byte, last-update date, record count (bytes 4-7), header size
# (bytes 8-9) and record length (bytes 10-11), all little-endian. NULL when the
# file is too short to hold the header size; fields beyond the end are NA.
read_fixed_header <- function(path) {
  bytes <- readBin(path, "raw", 32L)
  if (length(bytes) < 10L) return(NULL)
  field <- function(at) if (max(at) <= length(bytes)) little_endian(bytes[at]) else NA
  list(
    bytes = bytes,
    version = as.integer(bytes[1]),
    records = field(5:8),
    header_size = field(9:10),
    record_length = field(11:12)
  )
}

# Unsigned little-endian integer as a double, so that 32-bit counts fit.
little_endian <- function(bytes) {
  sum(as.numeric(bytes) * 256^(seq_along(bytes) - 1L))
}

# A plain DBF table is exactly its header and its records, with or without one
# end-of-file byte. A ".dbc" file has that size only by a freak of chance:
# after its header come the four-byte check value and an implode stream of at
# least four bytes, and its records are stored in far fewer bytes than the
# table holds.
is_plain_dbf <- function(path, header) {
  if (is.null(header) || header$header_size < 33) return(FALSE)
  table_size <- header$header_size + header$records * header$record_length
  !is.na(table_size) && file.size(path) %in% c(table_size, table_size + 1)
}

# The whole header: the first `header_size` bytes.
read_header_bytes <- function(path, header_size) readBin(path, "raw", header_size)

# Field descriptors are 32-byte blocks after the fixed part of the header, up
# to a block that starts with a 0x0D byte. Returns their 0-based offsets, or
# NULL when there is no terminator.
descriptor_offsets <- function(header) {
  if (length(header) < 33L) return(NULL)
  starts <- seq(32L, length(header) - 1L, by = 32L)
  end <- match(as.raw(0x0D), header[starts + 1L])
  if (is.na(end)) NULL else starts[seq_len(end - 1L)]
}

# A field name is held in bytes 0-10 of its descriptor, padded with NUL bytes.
field_name_bytes <- function(header, at) {
  bytes <- header[at + 1:11]
  bytes[cumsum(bytes == as.raw(0)) == 0L]
}
