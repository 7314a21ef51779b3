# Shared helpers: the real fixtures, facts about them, and small writers of
# DBF and ".dbc" files so that tests can make tables with chosen contents.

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

# The UTF-8 bytes of `text` as a name of no declared encoding, as
# list.files() gives names: a file can be made under it in any locale, where
# R would translate text marked UTF-8 (and fail in a C locale).
utf8_bytes <- function(text) rawToChar(charToRaw(enc2utf8(text)))

read_bytes <- function(path) readBin(path, "raw", file.size(path))

header_size_of <- function(bytes) as.integer(bytes[9]) + 256L * as.integer(bytes[10])

# Entries of a folder, hidden ones included, for checks that nothing is left.
entries <- function(folder) sort(list.files(folder, all.files = TRUE, no.. = TRUE))

# The CRC-32 of bytes, as 8 hexadecimal digits and as stored in a .dbc file
# (little-endian).
crc32_hex <- function(bytes) {
  path <- tempfile()
  on.exit(unlink(path))
  writeBin(bytes, path)
  crc32_file(path)
}
crc_bytes <- function(bytes) {
  hex <- crc32_hex(bytes)
  as.raw(strtoi(substring(hex, c(7, 5, 3, 1), c(8, 6, 4, 2)), 16L))
}

# A DBF table's bytes. `fields` is a data frame of name, type, length and
# decimals; `records` a list of records, each a list of values (text, or raw
# bytes for values that text cannot hold), padded with spaces to their field's
# length. `deleted` flags records; `terminator` and `end_byte` say whether
# the header ends with 0x0D and the table with 0x1A.
dbf_bytes <- function(fields, records, deleted = logical(length(records)), terminator = TRUE,
                      end_byte = TRUE, header_padding = 0L, record_count = length(records)) {
  n <- nrow(fields)
  record_length <- 1L + sum(fields$length)
  header_size <- 32L + 32L * n + as.integer(terminator) + header_padding
  fixed <- raw(32)
  fixed[1:4] <- as.raw(c(3, 120, 1, 1))
  fixed[5:8] <- writeBin(as.integer(record_count), raw(), size = 4, endian = "little")
  fixed[9:10] <- writeBin(as.integer(header_size), raw(), size = 2, endian = "little")
  fixed[11:12] <- writeBin(as.integer(record_length), raw(), size = 2, endian = "little")
  descriptors <- unlist(lapply(seq_len(n), function(i) {
    d <- raw(32)
    name <- charToRaw(fields$name[i])
    d[seq_along(name)] <- name
    d[12] <- charToRaw(fields$type[i])
    d[17] <- as.raw(fields$length[i])
    d[18] <- as.raw(fields$decimals[i])
    d
  }))
  body <- unlist(lapply(seq_along(records), function(r) {
    values <- lapply(seq_len(n), function(i) {
      v <- records[[r]][[i]]
      if (is.character(v)) v <- charToRaw(v)
      c(v, rep(charToRaw(" "), fields$length[i]))[seq_len(fields$length[i])]
    })
    c(charToRaw(if (deleted[r]) "*" else " "), unlist(values))
  }))
  c(fixed, descriptors, if (terminator) as.raw(0x0D), raw(header_padding), body,
    if (end_byte) as.raw(0x1A))
}

# Fields of one type letter and length each: fields("C", 5, "N", 3, ...).
make_fields <- function(names, types, lengths, decimals = 0L) {
  data.frame(name = names, type = types, length = as.integer(lengths),
             decimals = as.integer(rep_len(decimals, length(names))))
}

# An implode stream (literal mode 0, 6 dictionary bits) that holds every byte
# as a literal: a 0 flag bit and the 8 bits of the byte, least significant
# first; then the end code: a 1 flag bit, the code of length symbol 15, which
# is seven 0 bits on the wire, and eight 1 bits. Bits are packed from the least
# significant bit of each byte.
implode_literals <- function(bytes, repeats = 0) {
  literals <- rbind(as.raw(0), matrix(rawToBits(bytes), nrow = 8))
  bits <- c(as.vector(literals), rep(repeat_last_byte, repeats), as.raw(c(1, rep(0, 7), rep(1, 8))))
  bits <- c(bits, rep(as.raw(0), (8 - length(bits) %% 8) %% 8))
  c(as.raw(c(0, 6)), packBits(bits, "raw"))
}

# A match that repeats the last byte 518 times: a 1 flag bit, length symbol 15
# (seven 0 bits) with the extra bits of 518 - 264 = 254, distance symbol 0
# (two 1 bits) and six low bits of 0, for distance 1.
repeat_last_byte <- as.raw(c(1, rep(0, 7), as.integer(intToBits(254L))[1:8], 1, 1, rep(0, 6)))

# The ".dbc" form of a DBF file's bytes, with its true check value unless
# another is given.
dbc_bytes <- function(dbf, crc = crc_bytes(dbf)) {
  h <- header_size_of(dbf)
  c(dbf[seq_len(h)], crc, implode_literals(dbf[-seq_len(h)]))
}

write_bytes <- function(bytes, path) {
  writeBin(bytes, path)
  path
}

# A table written as a ".dbc" file in `folder`.
write_table_dbc <- function(folder, name, fields, records, ...) {
  write_bytes(dbc_bytes(dbf_bytes(fields, records, ...)), file.path(folder, name))
}

# The decompressed table of a real fixture, as the converter makes it.
decompressed <- function(name, folder) {
  out <- file.path(folder, sub("\\.dbc$", ".dbf", name, ignore.case = TRUE))
  dbc2dbf(fixture(name), out, verify = FALSE, progress = FALSE)
}

# The bytes as a download in text mode on Windows leaves them: every 0x0A
# written as 0x0D 0x0A.
text_mode_damage <- function(bytes) {
  lf <- bytes == as.raw(0x0A)
  out <- rep(as.raw(0x0D), length(bytes) + sum(lf))
  at <- seq_along(bytes) + cumsum(lf)
  out[at] <- bytes
  out
}

# What foreign::read.dbf() makes of a DBF file, with its text decoded from
# `encoding` and the row names our reader gives, for comparisons.
foreign_table <- function(path, as.is = TRUE, encoding = "UTF-8") {
  data <- suppressMessages(suppressWarnings(foreign::read.dbf(path, as.is = as.is)))
  for (j in seq_along(data)) {
    if (is.character(data[[j]])) data[[j]] <- iconv(data[[j]], encoding, "UTF-8")
    if (is.factor(data[[j]])) levels(data[[j]]) <- iconv(levels(data[[j]]), encoding, "UTF-8")
  }
  attr(data, "row.names") <- .set_row_names(nrow(data))
  data
}

# Replaces a function of the package's namespace for the rest of the test.
local_binding <- function(name, value, env = parent.frame()) {
  namespace <- asNamespace("quarnelo")
  old <- get(name, envir = namespace)
  unlockBinding(name, namespace)
  assign(name, value, envir = namespace)
  withr::defer({
    assign(name, old, envir = namespace)
    lockBinding(name, namespace)
  }, envir = env)
}

is_root <- function() identical(Sys.info()[["effective_user"]], "root")

# A ".dbc" file whose table is about 100 MB times `size` (1,036,000 records
# of one text field of 100 bytes each time, and one), made in a moment: its
# stream is one record of literals and then matches that repeat the last
# byte. It stores no check value.
big_dbc <- function(folder, size = 1) {
  records <- 1036000 * size + 1
  fields <- make_fields("A", "C", 100)
  first <- dbf_bytes(fields, list(list(strrep("a", 100))), end_byte = FALSE,
                     record_count = records)
  h <- header_size_of(first)
  # 101 * (records - 1) bytes more, as repeats of 518 bytes.
  write_bytes(c(first[seq_len(h)], raw(4), implode_literals(first[-seq_len(h)], 202000 * size)),
              file.path(folder, "big.dbc"))
}

# Runs `expr` while another process sends this one an interrupt (SIGINT, as
# Ctrl-C does) after `seconds`; returns "interrupted" when the interrupt
# stopped it, or the value of `expr`.
interrupted_after <- function(seconds, expr) {
  system2("sh", c("-c", shQuote(sprintf("sleep %s; kill -INT %d", seconds, Sys.getpid()))),
          wait = FALSE)
  result <- tryCatch({
    value <- force(expr)
    # An interrupt that arrives after the work is not this test's.
    Sys.sleep(seconds + 1)
    value
  }, interrupt = function(e) "interrupted")
  result
}
