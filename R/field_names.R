# foreign::read.dbf() passes the field names through make.names(), which fails
# on bytes that are not valid text in the session's encoding (code page 850
# names in a UTF-8 session). Such names are replaced in the file to be read by
# ASCII placeholders, and the true names are put back on the data frame.

# The raw names of a DBF file's fields when some hold bytes above 127, else
# NULL (the common case, which costs one read of the header).
wide_field_names <- function(path, header_size) {
  if (is.na(header_size)) return(NULL)
  header <- read_header_bytes(path, header_size)
  offsets <- descriptor_offsets(header)
  names <- lapply(offsets, function(at) field_name_bytes(header, at))
  if (any(unlist(names) > as.raw(0x7F))) names else NULL
}

# Overwrites the names in the file's header with "F1", "F2", ...
write_placeholder_names <- function(path, header_size) {
  header <- read_header_bytes(path, header_size)
  offsets <- descriptor_offsets(header)
  for (i in seq_along(offsets)) {
    name <- charToRaw(paste0("F", i))
    header[offsets[i] + 1:11] <- c(name, raw(11L - length(name)))
  }
  con <- file(path, "r+b")
  on.exit(close(con))
  writeBin(header, con)
}

# read.dbf() makes names syntactically valid with make.names(), whose idea of
# a letter depends on the session's locale; the restored names are only made
# unique, so that they are the same in every session.
unique_names <- function(names) make.unique(names)
