# col_types: the types of chosen columns, converted natively, against
# foreign::read.dbf() followed by the same conversion in R.

test_that("col_types gives what foreign::read.dbf() and the R conversion give", {
  skip_if_not_installed("foreign")
  dbf <- decompressed("DOAC2019.dbc", local_folder())
  theirs <- foreign_table(dbf, encoding = "CP850")
  expected <- list(
    DTOBITO = as.Date(theirs$DTOBITO, "%d%m%Y"),
    DTNASC = as.Date(theirs$DTNASC, "%d%m%Y"),
    IDADE = as.integer(theirs$IDADE),
    PESO = as.numeric(theirs$PESO),
    CODMUNRES = theirs$CODMUNRES,
    CAUSABAS = factor(theirs$CAUSABAS)
  )
  types <- list(DTOBITO = col_date("%d%m%Y"), DTNASC = col_date("%d%m%Y"), IDADE = "i",
                PESO = "d", CODMUNRES = "c", CAUSABAS = "f")
  for (read in list(
    function(...) read_dbc(fixture("DOAC2019.dbc"), ..., progress = FALSE),
    function(...) read_dbf(dbf, ..., progress = FALSE),
    function(...) {
      chunks <- list()
      read_dbc_chunked(fixture("DOAC2019.dbc"), function(data, first) {
        chunks[[length(chunks) + 1L]] <<- data
      }, chunk_size = 1000, ..., progress = FALSE)
      data <- do.call(rbind, chunks)
      data$CAUSABAS <- factor(as.character(data$CAUSABAS))
      data
    }
  )) {
    ours <- read(col_select = all_of(names(expected)), col_types = types)
    for (name in names(expected)) expect_identical(ours[[name]], expected[[name]], info = name)
    expect_null(attr(ours, "problems"))
  }
  # The same as a compact string, a column left out.
  compact <- read_dbc(fixture("DOAC2019.dbc"), col_select = c(IDADE, CODMUNRES, PESO),
                      col_types = "i_d", progress = FALSE)
  expect_identical(lapply(compact, identity), expected[c("IDADE", "PESO")])
})

test_that("values that do not fit are NA, counted, in one warning per column", {
  folder <- local_folder()
  fields <- make_fields(c("N", "X", "F", "D", "L", "K"), "C", c(10, 5, 6, 10, 5, 3))
  values <- list(
    c("12", "x", "", "3000000000", "-7", "+5", "1.5"),
    c("1.5", "abc", "-2e3", "Inf", ".5", "1,5", "NaN"),
    c("T", "yes", "0", "maybe", "f", "", "N"),
    c("2019-01-31", "2019-02-31", "20190101", "2019-13-01", "2020-02-29", "", "2019-01-01"),
    c("a", "b", "a", "", "c", "b", "a"),
    c("001", "002", "010", "", "100", "007", "070")
  )
  records <- lapply(seq_along(values[[1]]), function(i) {
    list(values[[1]][i], values[[3]][i], values[[2]][i], values[[4]][i], values[[5]][i],
         values[[6]][i])
  })
  path <- write_table_dbc(folder, "t.dbc", fields, records)
  warned <- list()
  data <- withCallingHandlers(
    read_dbc(path, col_types = "ildDfc", progress = FALSE),
    quarnelo_col_type_warning = function(w) {
      warned[[w$column]] <<- w
      invokeRestart("muffleWarning")
    }
  )
  expect_identical(data$N, c(12L, NA, NA, NA, -7L, 5L, NA))
  expect_identical(data$X, c(TRUE, TRUE, FALSE, NA, FALSE, NA, FALSE))
  expect_identical(data$F, c(1.5, NA, -2000, Inf, 0.5, NA, NaN))
  expect_identical(data$D, as.Date(c("2019-01-31", NA, NA, NA, "2020-02-29", NA, "2019-01-01")))
  expect_identical(data$L, factor(c("a", "b", "a", NA, "c", "b", "a")))
  expect_identical(data$K, c("001", "002", "010", NA, "100", "007", "070"))
  expect_identical(names(warned), c("N", "X", "F", "D"))
  expect_identical(vapply(warned, `[[`, 0, "count"), c(N = 3, X = 1, F = 2, D = 3))
  expect_identical(warned$N$problems$value, c("x", "3000000000", "1.5"))
  expect_identical(warned$N$problems$row, c(2, 4, 7))
  expect_match(conditionMessage(warned$D), "3 values that are not a date are NA, such as '2019-02-31' (row 2)", fixed = TRUE)
  expect_identical(attr(data, "problems")$column, c(rep("N", 3), "X", "F", "F", rep("D", 3)))
  # A date format given for the text.
  expect_warning(
    dates <- read_dbc(path, col_select = D, col_types = list(D = col_date("%Y%m%d")),
                      progress = FALSE)$D,
    "5 values that are not a date as \"%Y%m%d\"", class = "quarnelo_col_type_warning"
  )
  expect_identical(dates, as.Date(c(NA, NA, "2019-01-01", NA, NA, NA, NA)))
})

test_that("problems of a chunked read are counted over the whole table", {
  folder <- local_folder()
  records <- lapply(1:50, function(i) list(if (i %% 10 == 0) "bad" else as.character(i)))
  path <- write_table_dbc(folder, "t.dbc", make_fields("N", "C", 4), records)
  warning <- expect_warning(
    read_dbc_chunked(path, function(data, first) NULL, chunk_size = 7, col_types = "i",
                     progress = FALSE),
    class = "quarnelo_col_type_warning"
  )
  expect_identical(warning$count, 5)
  expect_identical(warning$problems$row, c(10, 20, 30, 40, 50))
})

test_that("dbc2parquet writes the typed columns with their types", {
  skip_if_not_installed("nanoparquet")
  out <- file.path(local_folder(), "t.parquet")
  dbc2parquet(fixture("DOAC2019.dbc"), out, col_select = c(IDADE, DTOBITO, CODMUNRES),
              col_types = list(IDADE = "i", DTOBITO = col_date("%d%m%Y")), chunk_size = 1000,
              progress = FALSE)
  written <- as.data.frame(nanoparquet::read_parquet(out))
  expected <- read_dbc(fixture("DOAC2019.dbc"), col_select = c(IDADE, DTOBITO, CODMUNRES),
                       col_types = list(IDADE = "i", DTOBITO = col_date("%d%m%Y")),
                       progress = FALSE)
  expect_identical(written$IDADE, expected$IDADE)
  expect_identical(as.numeric(written$DTOBITO), as.numeric(expected$DTOBITO))
  expect_identical(written$CODMUNRES, expected$CODMUNRES)
})

test_that("dbc2parquet converts as read_dbc() does, with the same warnings", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  fields <- make_fields(c("N", "F", "X", "D", "E"), "C", c(10, 6, 5, 10, 8))
  values <- list(
    c("12", "x", "", "3000000000", "-7", "+5", "1.5"),
    c("1.5", "abc", "-2e3", "Inf", ".5", "1,5", "NaN"),
    c("T", "yes", "0", "maybe", "f", "", "N"),
    c("2019-01-31", "2019-02-31", "20190101", "2019-13-01", "2020-02-29", "", "2019-01-01"),
    c("31012019", "3101201", "29022019", "01011970", "", "0101 970", "15111889")
  )
  records <- lapply(seq_along(values[[1]]), function(i) lapply(values, `[`, i))
  path <- write_table_dbc(folder, "t.dbc", fields, records)
  types <- list(N = "i", F = "d", X = "l", D = "D", E = col_date("%d%m%Y"))
  collect <- function(expr) {
    warned <- list()
    withCallingHandlers(expr, quarnelo_col_type_warning = function(w) {
      warned[[w$column]] <<- w
      invokeRestart("muffleWarning")
    })
    warned
  }
  expected <- NULL
  from_r <- collect(expected <- read_dbc(path, col_types = types, progress = FALSE))
  out <- file.path(folder, "t.parquet")
  # Blocks of three records: rows are counted over the whole table.
  from_parquet <- collect(dbc2parquet(path, out, col_types = types, chunk_size = 3,
                                      progress = FALSE))
  expect_identical(names(from_parquet), c("N", "F", "X", "D", "E"))
  expect_identical(lapply(from_parquet, conditionMessage), lapply(from_r, conditionMessage))
  expect_identical(lapply(from_parquet, `[[`, "problems"), lapply(from_r, `[[`, "problems"))
  written <- as.data.frame(nanoparquet::read_parquet(out))
  for (name in c("N", "F", "X")) expect_identical(written[[name]], expected[[name]], info = name)
  for (name in c("D", "E")) {
    expect_identical(as.numeric(written[[name]]), as.numeric(expected[[name]]), info = name)
  }
  # A dataset takes only text types.
  expect_error(dbc2parquet(path, file.path(folder, "set"), dataset = TRUE, col_types = types,
                           progress = FALSE),
               "dataset = FALSE", class = "quarnelo_argument_error")
})

test_that("col_types that cannot be followed are classed errors", {
  path <- fixture("LTANSE16.dbc")
  cases <- list(
    list(types = "ci", class = "quarnelo_column_error"),
    list(types = list(NOPE = "i"), class = "quarnelo_column_error"),
    list(types = list(TP_NOT = "x"), class = "quarnelo_argument_error"),
    list(types = list("i"), class = "quarnelo_argument_error"),
    list(types = 3, class = "quarnelo_argument_error"),
    list(types = list(TP_NOT = "_"), select = "TP_NOT", class = "quarnelo_column_error")
  )
  for (case in cases) {
    expect_error(read_dbc(path, col_select = all_of(case$select %||% c("TP_NOT", "ID_AGRAVO",
                                                                       "DT_NOTIFIC")),
                          col_types = case$types, progress = FALSE),
                 class = case$class)
  }
  expect_error(col_date(1), class = "quarnelo_argument_error")
  expect_error(read_dbc(path, col_select = TP_NOT, col_types = list(TP_NOT = col_date("%d%q")),
                        progress = FALSE), "not valid")
})
