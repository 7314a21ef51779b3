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

test_that("the encoding and the types are those of the whole table in every chunk", {
  folder <- local_folder()
  fields <- make_fields(c("NAME", "COUNT"), c("C", "N"), c(4, 4))
  # Only the last record says that the text is code page 850 and that COUNT
  # holds a value beyond the integer range.
  records <- c(rep(list(list(as.raw(c(0xC3, 0x83)), "1.5")), 9),
               list(list(as.raw(0xC7), "1e10")))
  path <- write_table_dbc(folder, "late.dbc", fields, records)
  whole <- read_dbc(path, progress = FALSE)
  got <- collect_chunks(path, 3)
  expect_equal(bind_chunks(got$chunks), whole)
  expect_identical(got$chunks[[1]]$NAME[1], "\u251c\u00e2")
  expect_type(got$chunks[[1]]$COUNT, "double")
  expect_identical(got$chunks[[1]]$COUNT, c(1, 1, 1))
  # With the encoding given, no first pass is needed for the text: the first
  # nine records are UTF-8.
  expect_identical(collect_chunks(path, 3, encoding = "UTF-8", col_select = "NAME",
                                  n_max = 9)$chunks[[1]]$NAME[1], "\u00c3")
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
