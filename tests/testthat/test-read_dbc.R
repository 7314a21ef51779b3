test_that("every real file reads as foreign::read.dbf() reads its decompressed table", {
  skip_if_not_installed("foreign")
  folder <- local_folder()
  encodings <- c(DOAC2019.dbc = "CP850")
  for (name in real_files$file) {
    dbf <- decompressed(name, folder)
    encoding <- if (name %in% names(encodings)) encodings[[name]] else "UTF-8"
    for (as.is in c(TRUE, FALSE)) {
      expect_equal(read_dbc(fixture(name), as.is = as.is, progress = FALSE),
                   foreign_table(dbf, as.is = as.is, encoding = encoding), info = name)
    }
  }
})

test_that("generated tables read as foreign::read.dbf() reads them, edge by edge", {
  skip_if_not_installed("foreign")
  folder <- local_folder()
  deleted <- seq_along(edge_records) == 3
  dbf <- write_bytes(dbf_bytes(edge_fields, edge_records, deleted = deleted),
                     file.path(folder, "edges.dbf"))
  dbc <- write_table_dbc(folder, "edges.dbc", edge_fields, edge_records, deleted = deleted)
  expected <- foreign_table(dbf)
  expect_equal(read_dbc(dbc, progress = FALSE), expected)
  expect_equal(read_dbf(dbf, progress = FALSE), expected)
  expect_equal(read_dbc(dbc, as.is = FALSE, progress = FALSE), foreign_table(dbf, as.is = FALSE))
  expect_identical(vapply(expected, function(x) class(x)[1], ""),
                   c(TEXT = "character", INT4 = "integer", DEC12 = "numeric",
                     WIDE10 = "integer", FLOAT = "numeric", DATE = "Date", FLAG = "logical"))
})

test_that("an integer column turns into doubles from its first value beyond the integer range", {
  skip_if_not_installed("foreign")
  folder <- local_folder()
  fields <- make_fields(c("EARLY", "LATE", "NEVER"), "N", 9)
  values <- c("1.9", "-2.5", "1e10", "3.7", "nan", "inf")
  records <- lapply(seq_along(values), function(i) {
    list(values[i], values[(i + 2) %% length(values) + 1], "1.9")
  })
  dbf <- write_bytes(dbf_bytes(fields, records), file.path(folder, "overflow.dbf"))
  dbc <- write_table_dbc(folder, "overflow.dbc", fields, records)
  data <- read_dbc(dbc, progress = FALSE)
  expect_equal(data, foreign_table(dbf))
  # Truncated values before the switch, whole ones after it.
  expect_identical(data$EARLY, c(1, -2, 1e10, 3.7, NaN, Inf))
  expect_type(data$NEVER, "integer")
})

test_that("field names are made syntactic and unique, as foreign makes them", {
  skip_if_not_installed("foreign")
  folder <- local_folder()
  fields <- make_fields(c("AB  ", "1X", "A-B", "ID", "ID", "if", "_Z"), "C", 2)
  dbf <- write_bytes(dbf_bytes(fields, list(as.list(rep("a", 7)))), file.path(folder, "n.dbf"))
  dbc <- write_table_dbc(folder, "n.dbc", fields, list(as.list(rep("a", 7))))
  expect_identical(names(read_dbc(dbc, progress = FALSE)), names(foreign_table(dbf)))
})

test_that("col_select picks columns by name or position, in the order asked for", {
  path <- fixture("LTANSE16.dbc")
  whole <- read_dbc(path, progress = FALSE)
  cases <- list(
    list(select = c("ID_MUNICIP", "DT_NOTIFIC"), names = c("ID_MUNICIP", "DT_NOTIFIC")),
    list(select = c(4, 1), names = names(whole)[c(4, 1)]),
    list(select = -(1:60), names = names(whole)[61:63]),
    list(select = c("TP_NOT", "TP_NOT"), names = "TP_NOT")
  )
  for (case in cases) {
    data <- read_dbc(path, col_select = case$select, progress = FALSE)
    expect_identical(names(data), case$names)
    expect_identical(unclass(data)[case$names], unclass(whole)[case$names])
  }
})

test_that("unknown columns in col_select are one classed error that lists them", {
  error <- expect_error(
    read_dbc(fixture("LTANSE16.dbc"), col_select = c("TP_NOT", "NOPE", "ALSO_NOT")),
    class = "quarnelo_column_error"
  )
  expect_identical(error$columns, c("NOPE", "ALSO_NOT"))
  expect_match(conditionMessage(error), "'NOPE', 'ALSO_NOT'")
  expect_error(read_dbc(fixture("LTANSE16.dbc"), col_select = 64), class = "quarnelo_column_error")
  for (select in list(c(1, -2), TRUE, NA_character_)) {
    expect_error(read_dbc(fixture("LTANSE16.dbc"), col_select = select),
                 class = "quarnelo_argument_error")
  }
})

test_that("n_max reads the first records only", {
  whole <- read_dbc(fixture("DOAC2019.dbc"), progress = FALSE)
  for (n in c(0, 1, 999, 4098, 5000)) {
    data <- read_dbc(fixture("DOAC2019.dbc"), n_max = n, progress = FALSE)
    expect_identical(nrow(data), as.integer(min(n, 4098)))
    expect_equal(data, whole[seq_len(min(n, 4098)), ], ignore_attr = "row.names")
  }
})

test_that("n_max stops decoding: a table damaged after its first records still gives them", {
  folder <- local_folder()
  bytes <- read_bytes(fixture("DOAC2019.dbc"))
  cut <- write_bytes(bytes[seq_len(length(bytes) %/% 2)], file.path(folder, "cut.dbc"))
  expect_error(read_dbc(cut), class = "quarnelo_incomplete_error")
  expect_identical(nrow(read_dbc(cut, n_max = 100, progress = FALSE)), 100L)
})

test_that("text = TRUE gives every field as stored, trimmed", {
  folder <- local_folder()
  dbc <- write_table_dbc(folder, "edges.dbc", edge_fields, edge_records)
  data <- read_dbc(dbc, text = TRUE, progress = FALSE)
  expect_true(all(vapply(data, is.character, NA)))
  expect_identical(data$INT4[c(1, 8, 9)], c("12", "007", "1.9"))
  expect_identical(data$DATE[1:2], c("20160225", "00000000"))
  expect_identical(data$FLAG[1], "T")
  expect_true(is.na(data$DEC12[3]))
})

test_that("a table with no records gives typed columns of length 0", {
  data <- read_dbc(fixture("LEIVAC15.dbc"), progress = FALSE)
  expect_identical(dim(data), c(0L, 75L))
  expect_s3_class(data$DT_NOTIFIC, "Date")
})

test_that("several files bind into one data frame, with an id column if asked", {
  folder <- local_folder()
  fields_a <- make_fields(c("CODE", "COUNT", "ONLY_A"), c("C", "N", "C"), c(4, 3, 2))
  fields_b <- make_fields(c("CODE", "COUNT", "ONLY_B"), c("C", "N", "D"), c(4, 5, 8), c(0, 1, 0))
  a <- write_table_dbc(folder, "PASP1712a.dbc", fields_a,
                       list(list("0001", "12", "xa"), list("0002", "7", "ya")))
  b <- write_table_dbc(folder, "PASP1712b.dbc", fields_b, list(list("0003", "2.5", "20171201")))
  expect_warning(
    data <- read_dbc(c(a, b), id = "file", progress = FALSE),
    "COUNT", class = "quarnelo_type_warning"
  )
  expect_identical(names(data), c("file", "CODE", "COUNT", "ONLY_A", "ONLY_B"))
  expect_identical(data$file, c(a, a, b))
  expect_identical(data$CODE, c("0001", "0002", "0003"))
  expect_identical(data$COUNT, c(12, 7, 2.5))
  expect_identical(data$ONLY_A, c("xa", "ya", NA))
  expect_identical(data$ONLY_B, as.Date(c(NA, NA, "2017-12-01")))
  # A folder stands for its .dbc files, in the order of their names.
  expect_warning(expect_equal(read_dbc(folder, progress = FALSE), data[-1],
                              ignore_attr = "data_types"),
                 class = "quarnelo_type_warning")
  # col_select and n_max apply to the whole result.
  expect_identical(
    suppressWarnings(read_dbc(c(a, b), col_select = "CODE", n_max = 2, progress = FALSE))$CODE,
    c("0001", "0002")
  )
})

test_that("a column of text in one file and numbers in another is read as the stored text", {
  folder <- local_folder()
  a <- write_table_dbc(folder, "a.dbc", make_fields("CODMUN", "N", 6), list(list("  0012")))
  b <- write_table_dbc(folder, "b.dbc", make_fields("CODMUN", "C", 6), list(list("ABC")))
  warning <- expect_warning(data <- read_dbc(c(a, b), progress = FALSE),
                            class = "quarnelo_type_warning")
  expect_match(conditionMessage(warning), "a.dbc: integer, b.dbc: text")
  expect_identical(data$CODMUN, c("0012", "ABC"))
})

test_that("a failure in one of several files names that file", {
  folder <- local_folder()
  good <- copy_to(fixture("LTANSE16.dbc"), folder, "good.dbc")
  bytes <- read_bytes(good)
  bad <- write_bytes(bytes[seq_len(length(bytes) - 100)], file.path(folder, "bad.dbc"))
  error <- expect_error(read_dbc(c(good, bad)), class = "quarnelo_incomplete_error")
  expect_identical(error$file, bad)
  expect_match(conditionMessage(error), bad, fixed = TRUE)
})

test_that("bad arguments are refused", {
  path <- fixture("LTANSE16.dbc")
  calls <- list(
    quote(read_dbc(character())),
    quote(read_dbc(path, as.is = NA)),
    quote(read_dbc(path, as.is = "yes")),
    quote(read_dbc(path, verify = 1)),
    quote(read_dbc(path, n_max = -1)),
    quote(read_dbc(path, n_max = 1.5)),
    quote(read_dbc(path, text = NA)),
    quote(read_dbc(path, id = 1)),
    quote(read_dbc(path, progress = NA))
  )
  for (call in calls) expect_error(eval(call), class = "quarnelo_argument_error")
  expect_error(read_dbc(path, no_such_argument = 1), "unused argument")
})

test_that("a long read stops at an interrupt within a fraction of a second", {
  skip_on_os("windows")
  folder <- local_folder()
  big <- big_dbc(folder, size = 3)
  started <- Sys.time()
  expect_identical(interrupted_after(0.05, read_dbc(big, progress = FALSE)), "interrupted")
  expect_lt(as.numeric(Sys.time() - started, units = "secs"), 0.5)
  expect_identical(entries(folder), "big.dbc")
  expect_identical(nrow(read_dbc(big, n_max = 10, progress = FALSE)), 10L)
})

test_that("a long read shows its progress in bytes when asked", {
  folder <- local_folder()
  big <- big_dbc(folder)
  withr::local_options(cli.progress_show_after = 0, cli.dynamic = FALSE)
  # invisible(): capture.output() would print the table of a million rows
  # into the test log, as it captures only the messages.
  shown <- capture.output(invisible(read_dbc(big, progress = TRUE)), type = "message")
  expect_match(paste(shown, collapse = "\n"), "Reading.*kB/606 kB")
  expect_identical(capture.output(invisible(read_dbc(big, progress = FALSE)), type = "message"),
                   character())
})
