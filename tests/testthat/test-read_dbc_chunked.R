# Collects the chunks that read_dbc_chunked() hands over, with their first
# record.
collect_chunks <- function(path, chunk_size, ...) {
  chunks <- list()
  starts <- numeric()
  delivered <- read_dbc_chunked(path, function(data, first) {
    chunks[[length(chunks) + 1L]] <<- data
    starts[length(starts) + 1L] <<- first
  }, chunk_size = chunk_size, progress = FALSE, ...)
  list(chunks = chunks, starts = starts, delivered = delivered)
}

bind_chunks <- function(chunks) {
  data <- do.call(rbind, chunks)
  attr(data, "row.names") <- .set_row_names(nrow(data))
  data
}

test_that("chunks of any size put together are the table read whole", {
  path <- fixture("LEIVMA16.dbc")
  whole <- read_dbc(path, progress = FALSE)
  for (size in c(1, 100, 1030, 1031, 1032, 1e6)) {
    got <- collect_chunks(path, size)
    expect_identical(got$starts, seq(1, 1031, by = size), info = size)
    expect_identical(vapply(got$chunks, nrow, 0L),
                     as.integer(diff(c(got$starts, 1032))), info = size)
    expect_identical(got$delivered, 1031)
    if (size >= 100) expect_equal(bind_chunks(got$chunks), whole, info = size)
  }
})

test_that("the callback stops the reading by returning FALSE", {
  seen <- 0
  delivered <- read_dbc_chunked(fixture("DOAC2019.dbc"), function(data, first) {
    seen <<- seen + 1
    seen < 3
  }, chunk_size = 1000, progress = FALSE)
  expect_identical(seen, 3)
  expect_identical(delivered, 3000)
})

test_that("an empty table hands over no chunk", {
  got <- collect_chunks(fixture("LEIVAC15.dbc"), 10)
  expect_length(got$chunks, 0)
  expect_identical(got$delivered, 0)
})

test_that("col_select, n_max and text apply to every chunk", {
  path <- fixture("DOAC2019.dbc")
  got <- collect_chunks(path, 300, col_select = c("CAUSABAS", "DTOBITO"), n_max = 1000,
                        text = TRUE)
  whole <- read_dbc(path, col_select = c("CAUSABAS", "DTOBITO"), n_max = 1000, text = TRUE,
                    progress = FALSE)
  expect_identical(vapply(got$chunks, nrow, 0L), c(300L, 300L, 300L, 100L))
  expect_equal(bind_chunks(got$chunks), whole)
})

# Expects every chunk of `path`, for each of `sizes`, to have the column
# types of the whole table read by read_dbc(), and the chunks put together to
# be that table.
expect_chunks_as_whole <- function(path, sizes, ...) {
  whole <- read_dbc(path, progress = FALSE, ...)
  types <- vapply(whole, typeof, "")
  for (size in sizes) {
    got <- collect_chunks(path, size, ...)
    for (chunk in got$chunks) expect_identical(vapply(chunk, typeof, ""), types, info = size)
    expect_identical(as.list(bind_chunks(got$chunks)), as.list(whole), info = size)
  }
  invisible(whole)
}

test_that("chunks have the types and values of the whole table across chunk boundaries", {
  folder <- local_folder()
  fields <- make_fields(c("NAME", "COUNT", "WIDE", "SMALL"), c("C", "N", "N", "N"),
                        c(4, 9, 11, 12))
  row <- function(name, count, wide = "7", small = "-3") list(name, count, wide, small)
  cases <- list(
    # Narrow integers: 9 digits, signs, fractions, blanks; no survey needed.
    narrow = c(list(row("a", "999999999"), row("b", "-99999999"), row("c", "1.9"),
                    row("d", ""), row("e", "+12")), rep(list(row("f", "0")), 5)),
    # Only the last record of a wide field is beyond the integer range: it is
    # double in every chunk; SMALL, as wide but in range, stays integer.
    wide_beyond = c(rep(list(row("a", "1", "1.5")), 9), list(row("b", "2", "12345678901"))),
    # ASCII text, then code page 850: the whole table is code page 850.
    ascii_then_cp850 = c(rep(list(row("abc", "1")), 8), list(row(as.raw(c(0x41, 0x87)), "2")),
                         list(row(as.raw(0xC7), "3"))),
    # UTF-8 beyond ASCII, then bytes that are not UTF-8: code page 850 too.
    utf8_then_invalid = c(rep(list(row(as.raw(c(0xC3, 0x83)), "1")), 9),
                          list(row(as.raw(0xC7), "2")))
  )
  for (name in names(cases)) {
    path <- write_table_dbc(folder, paste0(name, ".dbc"), fields, cases[[name]])
    whole <- expect_chunks_as_whole(path, c(1, 3, 1e6))
    expect_identical(whole$SMALL, rep(-3L, 10), info = name)
  }
  expect_identical(whole$NAME[1], "\u251c\u00e2")
  path <- file.path(folder, "wide_beyond.dbc")
  expect_identical(collect_chunks(path, 3)$chunks[[1]]$WIDE, c(1, 1, 1))
  path <- file.path(folder, "ascii_then_cp850.dbc")
  expect_identical(collect_chunks(path, 3)$chunks[[3]]$NAME, c("abc", "abc", "A\u00e7"))
  # With the encoding given, the text is read as asked: the first nine
  # records are UTF-8.
  path <- file.path(folder, "utf8_then_invalid.dbc")
  expect_identical(collect_chunks(path, 3, encoding = "UTF-8", col_select = "NAME",
                                  n_max = 9)$chunks[[1]]$NAME[1], "\u00c3")
})

test_that("\"auto\" settles UTF-8 text before handing it over, over many blocks", {
  folder <- local_folder()
  fields <- make_fields(c("NAME", "PAD", "COUNT"), c("C", "C", "N"), c(6, 100, 4))
  # Enough records for several blocks of the reader: UTF-8 beyond ASCII in
  # the first, and (for `invalid`) a value that is not UTF-8 in the last.
  records <- rep(list(list("ab", "x", "1")), 6000)
  records[[2]] <- list(as.raw(c(0xC3, 0xA7)), "x", "2")
  valid <- write_bytes(dbf_bytes(fields, records), file.path(folder, "valid.dbf"))
  records[[5990]] <- list(as.raw(0x87), "x", "3")
  invalid <- write_bytes(dbf_bytes(fields, records), file.path(folder, "invalid.dbf"))
  whole <- expect_chunks_as_whole(valid, c(1000, 1e6), col_select = c("NAME", "COUNT"))
  expect_identical(whole$NAME[2], "\u00e7")
  whole <- expect_chunks_as_whole(invalid, c(1000, 1e6))
  expect_identical(whole$NAME[c(2, 5990)], c("\u251c\u00ba", "\u00e7"))
})

test_that("a narrow integer field written with an exponent turns double from its chunk on", {
  folder <- local_folder()
  fields <- make_fields(c("NAME", "COUNT"), c("C", "N"), c(4, 4))
  records <- c(rep(list(list("a", "1.5")), 9), list(list("b", "1e10")))
  path <- write_table_dbc(folder, "late.dbc", fields, records)
  whole <- read_dbc(path, progress = FALSE)
  expect_type(whole$COUNT, "double")
  expect_warning(got <- collect_chunks(path, 3), class = "quarnelo_chunk_type_warning")
  expect_identical(lapply(got$chunks, function(chunk) typeof(chunk$COUNT)),
                   list("integer", "integer", "integer", "double"))
  expect_identical(as.numeric(bind_chunks(got$chunks)$COUNT), whole$COUNT)
  # Within the first chunk, it is double in every chunk, with no warning.
  expect_no_warning(got <- collect_chunks(path, 10))
  expect_identical(got$chunks[[1]]$COUNT, whole$COUNT)
})

test_that("a damaged table is an error after the chunks before the damage", {
  folder <- local_folder()
  bytes <- read_bytes(fixture("DOAC2019.dbc"))
  cut <- write_bytes(bytes[seq_len(length(bytes) %/% 2)], file.path(folder, "cut.dbc"))
  seen <- 0
  expect_error(
    read_dbc_chunked(cut, function(data, first) seen <<- seen + nrow(data), chunk_size = 100,
                     encoding = "CP850", col_select = "CAUSABAS", progress = FALSE),
    class = "quarnelo_incomplete_error"
  )
  expect_gt(seen, 0)
  expect_lt(seen, 4098)
  # "auto" meets UTF-8 text before the damage: the survey that settles it
  # finds the damage (the half file holds fewer records than a chunk).
  bytes <- read_bytes(fixture("LEIVMA16.dbc"))
  cut <- write_bytes(bytes[seq_len(length(bytes) %/% 2)], file.path(folder, "cut_utf8.dbc"))
  expect_error(
    read_dbc_chunked(cut, function(data, first) stop("no chunk was expected"), chunk_size = 1000,
                     progress = FALSE),
    class = "quarnelo_incomplete_error"
  )
})

test_that("bad arguments are refused", {
  path <- fixture("LTANSE16.dbc")
  calls <- list(
    quote(read_dbc_chunked(path, "not a function")),
    quote(read_dbc_chunked(c(path, path), identity)),
    quote(read_dbc_chunked(path, identity, chunk_size = 0)),
    quote(read_dbc_chunked(path, identity, chunk_size = Inf)),
    quote(read_dbc_chunked(path, identity, n_max = -1))
  )
  for (call in calls) expect_error(eval(call), class = "quarnelo_argument_error")
})
