# col_select as readr takes it: tidyselect helpers, renaming, bare names,
# names in another case, and errors that help.

test_that("col_select takes helpers, renaming, bare names and variables", {
  path <- fixture("LEIVMA16.dbc")
  whole <- read_dbc(path, progress = FALSE)
  dates <- grep("^DT_", names(whole), value = TRUE)
  columns <- c("CS_SEXO", "ID_AGRAVO")
  cases <- list(
    list(select = quote(starts_with("DT_")), names = dates, from = dates),
    list(select = quote(c(sexo = "CS_SEXO", DT_NOTIFIC)), names = c("sexo", "DT_NOTIFIC"),
         from = c("CS_SEXO", "DT_NOTIFIC")),
    list(select = quote(c(CAUSA = COUFINF, ends_with("_1"))),
         names = c("CAUSA", grep("_1$", names(whole), value = TRUE)),
         from = c("COUFINF", grep("_1$", names(whole), value = TRUE))),
    list(select = quote(columns), names = columns, from = columns),
    list(select = quote(all_of(columns)), names = columns, from = columns),
    list(select = quote(c(cs_sexo, "dt_notific")), names = c("CS_SEXO", "DT_NOTIFIC"),
         from = c("CS_SEXO", "DT_NOTIFIC")),
    list(select = quote(c(sex = cs_sexo)), names = "sex", from = "CS_SEXO"),
    list(select = quote(-(1:70)), names = names(whole)[71:75], from = names(whole)[71:75])
  )
  for (case in cases) {
    data <- eval(bquote(read_dbc(path, col_select = .(case$select), progress = FALSE)))
    expect_identical(names(data), case$names)
    expect_identical(unname(lapply(data, identity)), unname(lapply(whole, identity)[case$from]))
    expect_identical(attr(data, "data_types"),
                     attr(whole, "data_types")[match(case$from, names(whole))])
  }
  nothing <- NULL
  expect_identical(read_dbc(path, col_select = nothing, progress = FALSE), whole)
})

test_that("the chunked reader, read_dbf and dbc2parquet select and rename alike", {
  path <- fixture("LEIVMA16.dbc")
  expected <- read_dbc(path, col_select = c(sexo = CS_SEXO, starts_with("DT_N")),
                       progress = FALSE)
  chunks <- list()
  read_dbc_chunked(path, function(data, first) chunks[[length(chunks) + 1L]] <<- data,
                   chunk_size = 400, col_select = c(sexo = CS_SEXO, starts_with("DT_N")),
                   progress = FALSE)
  expect_equal(do.call(rbind, chunks), expected, ignore_attr = "row.names")
  folder <- local_folder()
  dbf <- dbc2dbf(path, file.path(folder, "t.dbf"), progress = FALSE)
  expect_identical(read_dbf(dbf, col_select = c(sexo = cs_sexo, starts_with("DT_N")),
                            progress = FALSE), expected)
  skip_if_not_installed("nanoparquet")
  parquet <- dbc2parquet(path, file.path(folder, "t.parquet"),
                         col_select = c(sexo = CS_SEXO, starts_with("DT_N")), progress = FALSE)
  written <- as.data.frame(nanoparquet::read_parquet(parquet))
  expect_identical(names(written), names(expected))
  expect_equal(written$sexo, expected$sexo)
})

test_that("selection errors are column errors that name every column and suggest", {
  path <- fixture("LEIVMA16.dbc")
  available <- names(read_dbc(path, n_max = 0, progress = FALSE))
  error <- expect_error(read_dbc(path, col_select = c(CS_SEXX, "NOPE", DT_OBITO)),
                        class = "quarnelo_column_error")
  expect_identical(error$columns, c("CS_SEXX", "NOPE"))
  expect_match(conditionMessage(error), "Did you mean 'CS_SEXO' for 'CS_SEXX'?", fixed = TRUE)
  expect_false(grepl("for 'NOPE'", conditionMessage(error), fixed = TRUE))
  # Every column, the last one included.
  expect_match(conditionMessage(error), paste(available, collapse = ", "), fixed = TRUE)
  for (select in list(quote(character()), quote(starts_with("ZZ")))) {
    error <- expect_error(eval(bquote(read_dbc(path, col_select = .(select)))),
                          class = "quarnelo_column_error")
    expect_match(conditionMessage(error), "chooses no column")
  }
  expect_error(read_dbc(path, col_select = where(is.numeric)), class = "quarnelo_column_error")
  expect_error(read_dbc(path, col_select = c(a = "CS_SEXO", a = "DT_OBITO")),
               class = "quarnelo_column_error")
  expect_error(read_dbc(path, col_select = c(2, 900)), "'#900'", class = "quarnelo_column_error")
})

test_that("an id that names a column of the table is a column error", {
  path <- fixture("LTANSE16.dbc")
  error <- expect_error(read_dbc(path, id = "TP_NOT", progress = FALSE),
                        class = "quarnelo_column_error")
  expect_identical(error$columns, "TP_NOT")
  # A renamed selection frees the name.
  data <- read_dbc(path, id = "TP_NOT", col_select = c(kind = TP_NOT), progress = FALSE)
  expect_identical(names(data), c("TP_NOT", "kind"))
})
