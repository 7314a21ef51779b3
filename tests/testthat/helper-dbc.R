# Shared helpers: the real fixtures, facts about them, and a small ".dbc"
# writer so that tests can make files with chosen contents.

fixture <- function(name) test_path("fixtures", "real", name)

# Records, record length and header size of the real files, as published with
# them.
real_files <- data.frame(
  file = c("LEIVAC15.dbc", "LTANSE16.dbc", "LEIVMA16.dbc", "DOAC2019.dbc", "DNAC2005.DBC"),
  records = c(0, 2, 1031, 4098, 17482),
  record_length = c(517, 234, 517, 490, 205),
  header_size = c(2434, 2050, 2434, 2817, 865)
)

# A fresh folder under the session's temporary folder, removed after the test.
local_folder <- function(env = parent.frame()) {
  path <- tempfile("quarnelo-test-")
  dir.create(path)
  withr::defer(unlink(path, recursive = TRUE), envir = env)
  path
}

copy_to <- function(from, folder, name = basename(from)) {
  to <- file.path(folder, name)
  stopifnot(file.copy(from, to))
  to
}

read_bytes <- function(path) readBin(path, "raw", file.size(path))

header_size_of <- function(bytes) as.integer(bytes[9]) + 256L * as.integer(bytes[10])

# The check value as stored: four bytes after the header, little-endian,
# written here as 8 hexadecimal digits.
stored_crc <- function(bytes) {
  h <- header_size_of(bytes)
  paste(rev(as.character(bytes[h + 1:4])), collapse = "")
}

crc_bytes <- function(bytes) {
  hex <- digest::digest(bytes, algo = "crc32", serialize = FALSE)
  hex <- paste0(strrep("0", 8 - nchar(hex)), hex)
  as.raw(strtoi(substring(hex, c(7, 5, 3, 1), c(8, 6, 4, 2)), 16L))
}

# An implode stream (literal mode 0, 6 dictionary bits) that holds every byte
# as a literal: a 0 flag bit and the 8 bits of the byte, least significant
# first; then the end code: a 1 flag bit, the code of length symbol 15, which
# is seven 0 bits on the wire, and eight 1 bits. Bits are packed from the least
# significant bit of each byte.
implode_literals <- function(bytes) {
  literals <- rbind(as.raw(0), matrix(rawToBits(bytes), nrow = 8))
  bits <- c(as.vector(literals), as.raw(c(1, rep(0, 7), rep(1, 8))))
  bits <- c(bits, rep(as.raw(0), (8 - length(bits) %% 8) %% 8))
  c(as.raw(c(0, 6)), packBits(bits, "raw"))
}

# The ".dbc" form of a DBF file's bytes, with its true check value unless
# another is given.
dbc_bytes <- function(dbf, crc = crc_bytes(dbf)) {
  h <- header_size_of(dbf)
  c(dbf[seq_len(h)], crc, implode_literals(dbf[-seq_len(h)]))
}

write_dbc <- function(dbf_path, dbc_path, ...) {
  write_dbc_bytes(read_bytes(dbf_path), dbc_path, ...)
}

write_dbc_bytes <- function(dbf, dbc_path, ...) {
  writeBin(dbc_bytes(dbf, ...), dbc_path)
  dbc_path
}

# The decompressed table of a real fixture, made with the converter's checks
# off so that tests can derive files from it.
decompressed <- function(name, folder) {
  out <- file.path(folder, sub("\\.dbc$", ".dbf", name, ignore.case = TRUE))
  dbc2dbf(fixture(name), out, verify = FALSE)
}

# Entries of a folder, hidden ones included, for checks that nothing is left.
entries <- function(folder) sort(list.files(folder, all.files = TRUE, no.. = TRUE))

crc32_hex <- function(bytes) paste(rev(as.character(crc_bytes(bytes))), collapse = "")
