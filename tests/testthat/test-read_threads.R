# Reading with the parse workers: R's thread makes the strings while worker
# threads parse the other columns of each block. Whatever the threads do,
# a read gives exactly what R's thread alone gives (QUARNELO_PARSE_THREADS=0),
# and stops, fails and leaves as a read on R's thread does.

# A fixed-width ASCII column as the bytes of its fields, one column a record.
field_bytes <- function(values, width) {
  stopifnot(all(nchar(values, "bytes") <= width))
  matrix(charToRaw(paste(formatC(values, width = -width), collapse = "")), nrow = width)
}

# A DBF table of `records` records over many columns of every kind: codes
# that stand the same for runs of records or repeat, values unique to their
# record (short and too long to cache), missing values, dates regular,
# irregular and missing, logicals of every letter. `late` runs on the raw
# columns (a list of byte matrices by field name) before they are joined,
# to change the fields of a few records.
many_column_dbf <- function(path, records, late = function(columns) columns) {
  i <- seq_len(records)
  blank_every <- function(x, k) ifelse(i %% k == 0, "", x)
  text <- list()
  for (k in 1:14) {
    width <- 2 + k %% 9
    code <- if (k %% 2 == 0) (i %/% (k * 5)) %% (10^min(width, 4)) else (i * k) %% 97
    text[[sprintf("CODE%02d", k)]] <- list("C", width, blank_every(sprintf("%d", code), 11 + k))
  }
  text$ID <- list("C", 20, sprintf("ID%012d", i * 7919))
  text$NOTE <- list("C", 40, sprintf("note %d of a value too long to cache %d", i, i %% 3))
  numbers <- list()
  for (k in 1:6) {
    numbers[[sprintf("INT%d", k)]] <- list("N", 3 + k, blank_every(sprintf("%d", (i * (k + 3)) %% 10^(2 + k) - k), 7 * k))
    numbers[[sprintf("DEC%d", k)]] <- list("N", 12, blank_every(sprintf("%12.2f", (i - 300) / (k + 6)), 5 + k), 2)
  }
  numbers$WIDE <- list("N", 12, sprintf("%d", i * 1000))
  irregular <- c("2021-3-5", "20210230", "2021 1 5", "00000000", "", "abc")
  dates <- list(
    DATE1 = list("D", 8, sprintf("%04d%02d%02d", 1990 + i %% 30, 1 + i %% 12, 1 + i %% 28)),
    DATE2 = list("D", 8, ifelse(i %% 9 == 0, irregular[1 + (i %/% 9) %% 6],
                                sprintf("%04d%02d%02d", 2000 + i %% 20, 1 + i %% 12, 1 + i %% 27)))
  )
  flags <- list(FLAG = list("L", 1, c("T", "F", "?", " ", "y", "N", "t", "n")[1 + i %% 8]))
  spec <- c(text, numbers, dates, flags)
  # Interleaved, as real tables hold them.
  spec <- spec[order(seq_along(spec) %% 5, seq_along(spec))]
  fields <- make_fields(names(spec), vapply(spec, `[[`, "", 1), vapply(spec, `[[`, 0, 2),
                        vapply(spec, function(s) if (length(s) > 3) s[[4]] else 0, 0))
  columns <- lapply(spec, function(s) field_bytes(s[[3]], s[[2]]))
  columns <- late(columns)
  body <- as.vector(do.call(rbind, c(list(matrix(charToRaw(" "), 1, records)), columns)))
  header <- dbf_bytes(fields, list(), end_byte = FALSE, record_count = records)
  write_bytes(c(header, body, as.raw(0x1A)), path)
}

as_dbc <- function(dbf) {
  bytes <- read_bytes(dbf)
  write_bytes(dbc_bytes(bytes), sub("\\.dbf$", ".dbc", dbf))
}

read_alone <- function(...) {
  withr::local_envvar(QUARNELO_PARSE_THREADS = "0")
  read_dbc(..., progress = FALSE)
}

read_threaded <- function(...) {
  withr::local_envvar(QUARNELO_PARSE_THREADS = "4")
  read_dbc(..., progress = FALSE)
}

# The threads of this process, on systems that list them.
thread_count <- function() {
  if (!dir.exists("/proc/self/task")) return(NA_integer_)
  length(list.files("/proc/self/task"))
}

test_that("a many-column table reads across blocks as R's thread alone reads it, and as foreign does", {
  skip_if_not_installed("foreign")
  folder <- local_folder()
  # About 270 bytes a record: a block of the decoder holds some 970
  # records, so these run over several, and a chunk of 777 rows starts
  # inside them.
  dbf <- many_column_dbf(file.path(folder, "many.dbf"), 6000)
  dbc <- as_dbc(dbf)
  threaded <- read_threaded(dbc)
  expect_identical(threaded, read_alone(dbc))
  expect_equal(threaded, foreign_table(dbf))
  expect_identical(read_threaded(dbc, n_max = 2500), threaded[1:2500, ])
  picked <- c("ID", "DATE2", "CODE03", "INT4", "FLAG")
  expect_identical(unclass(read_threaded(dbc, col_select = picked))[picked],
                   unclass(threaded)[picked])

  chunks <- list()
  withr::with_envvar(c(QUARNELO_PARSE_THREADS = "4"), read_dbc_chunked(dbc, function(chunk, first) {
    chunks[[length(chunks) + 1L]] <<- chunk
    TRUE
  }, chunk_size = 777, progress = FALSE))
  whole <- do.call(rbind, chunks)
  attr(whole, "row.names") <- .set_row_names(nrow(whole))
  expect_identical(whole, threaded)
})

test_that("what a late block of a threaded read settles is settled as R's thread alone settles it", {
  folder <- local_folder()
  records <- 6000
  late <- function(columns) {
    # A value beyond R's integers late in an integer column: it turns into
    # doubles from there on.
    columns$WIDE[, 5500] <- charToRaw(formatC("3000000000", width = -12))
    # Code page 850 text (a c with cedilla) after thousands of ASCII records:
    # "auto" goes on in code page 850.
    columns$NOTE[1, c(4000, 5999)] <- as.raw(0x87)
    columns
  }
  dbc <- as_dbc(many_column_dbf(file.path(folder, "late.dbf"), records, late))
  threaded <- read_threaded(dbc)
  expect_identical(threaded, read_alone(dbc))
  expect_type(threaded$WIDE, "double")
  expect_identical(threaded$WIDE[c(1, 5499:5501)], c(1000, 5499000, 3e9, 5501000))
  expect_identical(substr(threaded$NOTE[c(4000, 5999)], 1, 1), rep("\u00e7", 2))
  expect_identical(threaded$NOTE[1], "note 1 of a value too long to cache 1")
  expect_identical(Encoding(threaded$NOTE[4000]), "UTF-8")

  # Asked to read UTF-8, the late code page 850 byte is an error, as it is
  # on R's thread alone.
  threaded_error <- expect_error(read_threaded(dbc, encoding = "UTF-8"),
                                 class = "quarnelo_encoding_error")
  alone_error <- expect_error(read_alone(dbc, encoding = "UTF-8"), class = "quarnelo_encoding_error")
  expect_identical(conditionMessage(threaded_error), conditionMessage(alone_error))

  # UTF-8 text early (an e with acute accent) and then a byte that is not
  # UTF-8: the read starts again, all of it in code page 850.
  restart <- function(columns) {
    columns$NOTE[1:2, 10] <- as.raw(c(0xC3, 0xA9))
    late(columns)
  }
  dbc <- as_dbc(many_column_dbf(file.path(folder, "restart.dbf"), records, restart))
  threaded <- read_threaded(dbc)
  expect_identical(threaded, read_alone(dbc))
  expect_identical(substr(threaded$NOTE[10], 1, 2), "\u251c\u00ae")
  expect_identical(substr(threaded$NOTE[4000], 1, 1), "\u00e7")
})

# A ".dbc" file of `records` records of ten numeric, ten text, a date and a
# logical field, each record all "1" (the stream repeats one byte), made in
# a moment: a table of hundreds of megabytes that takes seconds to read.
uniform_dbc <- function(folder, records) {
  fields <- make_fields(c(sprintf("N%d", 1:10), sprintf("C%d", 1:10), "D", "L"),
                        c(rep("N", 10), rep("C", 10), "D", "L"), c(rep(9, 10), rep(10, 10), 8, 1))
  values <- as.list(strrep("1", fields$length))
  first <- dbf_bytes(fields, list(values), end_byte = FALSE, record_count = records)
  h <- header_size_of(first)
  # The deletion flag too: the reader takes every record as it stands.
  first[h + 1L] <- charToRaw("1")
  repeats <- ceiling((records - 1) * (1 + sum(fields$length)) / 518)
  write_bytes(c(first[seq_len(h)], raw(4), implode_literals(first[-seq_len(h)], repeats)),
              file.path(folder, "uniform.dbc"))
}

test_that("an interrupt or an error in the middle of a threaded read stops it and leaves no thread", {
  skip_on_os("windows")
  folder <- local_folder()
  big <- uniform_dbc(folder, 3e6)
  withr::local_envvar(QUARNELO_PARSE_THREADS = "4")
  before <- thread_count()

  started <- Sys.time()
  expect_identical(interrupted_after(0.1, read_dbc(big, verify = FALSE, progress = FALSE)),
                   "interrupted")
  expect_lt(as.numeric(Sys.time() - started, units = "secs"), 1.5)
  expect_identical(thread_count(), before)

  # An R error in the middle (a chunk's callback), while the workers parse
  # the next rows, reaches the caller as it is.
  expect_error(read_dbc_chunked(big, function(chunk, first) {
    if (first > 20000) stop("enough of this table")
    TRUE
  }, chunk_size = 5000, verify = FALSE, progress = FALSE), "enough of this table")
  expect_identical(thread_count(), before)

  data <- read_dbc(big, n_max = 3000, verify = FALSE, progress = FALSE)
  expect_identical(nrow(data), 3000L)
  expect_identical(unique(data$N1), 111111111L)
  expect_identical(unique(data$C10), "1111111111")
  expect_identical(unique(data$D), as.Date("1111-11-11"))
  expect_identical(unique(data$L), NA)
})
