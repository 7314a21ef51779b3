# The command-line tool dbc (tool/): the CSV it writes holds the values
# that read_dbc() reads. The test runner names the built program in the
# environment variable QUARNELO_DBC_TOOL; without it these tests are skipped.

dbc_tool <- function() {
  tool <- Sys.getenv("QUARNELO_DBC_TOOL")
  if (!nzchar(tool)) skip("QUARNELO_DBC_TOOL does not name the built dbc program")
  if (!file.exists(tool)) stop("QUARNELO_DBC_TOOL names no file: ", tool)
  tool
}

# The tool's CSV of `path` (of the columns named, or all), read back with
# read.csv(), every column as the text the tool wrote (empty fields NA).
tool_csv <- function(tool, path, columns = NULL) {
  out <- tempfile(fileext = ".csv")
  err <- tempfile()
  on.exit(unlink(c(out, err)))
  args <- c("csv", shQuote(path), "-o", shQuote(out))
  if (!is.null(columns)) args <- c(args, "--columns", shQuote(paste(columns, collapse = ",")))
  status <- system2(tool, args, stdout = FALSE, stderr = err)
  if (status != 0) stop("dbc csv failed with status ", status, ": ", readLines(err, warn = FALSE))
  utils::read.csv(out, colClasses = "character", na.strings = "", encoding = "UTF-8")
}

# The text of a CSV column as the class of the column read_dbc() made.
as_class_of <- function(text, column) {
  if (inherits(column, "Date")) return(as.Date(text))
  switch(typeof(column),
    integer = as.integer(text),
    double = as.numeric(text),
    logical = as.logical(text),
    text
  )
}

# Every column of the tool's CSV of `path` is the column read_dbc() reads.
expect_csv_matches <- function(tool, path, columns = NULL) {
  expected <- read_dbc(path, col_select = columns, progress = FALSE)
  csv <- tool_csv(tool, path, columns)
  expect_identical(names(csv), names(expected))
  expect_identical(nrow(csv), nrow(expected))
  for (j in seq_along(expected)) {
    expect_identical(as_class_of(csv[[j]], expected[[j]]), expected[[j]],
                     label = sprintf("column %s of %s", names(expected)[j], basename(path)))
  }
}

test_that("the CSV of every real file holds what read_dbc() reads", {
  tool <- dbc_tool()
  for (name in real_files$file) expect_csv_matches(tool, fixture(name))
})

test_that("the CSV holds read_dbc()'s values for the edge cases of every type", {
  tool <- dbc_tool()
  folder <- local_folder()
  # The edge cases, and text that CSV must quote (a carriage return too,
  # which read.csv() reads as a line feed: the native tests check it); an
  # integer field whose values go beyond R's integers from its third record
  # on.
  fields <- rbind(edge_fields, make_fields(c("QUOTED", "HUGE"), c("C", "N"), c(12, 12)))
  quoted <- c("a,b", "say \"hi\"", "two\nlines", "tab\there", ",", "\"")
  huge <- c("12", "-7.9", "3000000000", "12.9", "nan", "-1e10")
  records <- lapply(seq_along(edge_records), function(i) {
    c(edge_records[[i]], list(quoted[(i - 1) %% 6 + 1], huge[(i - 1) %% 6 + 1]))
  })
  path <- write_table_dbc(folder, "edge.dbc", fields, records)
  expect_csv_matches(tool, path)
})

test_that("the CSV of the columns chosen holds what read_dbc() reads of them", {
  tool <- dbc_tool()
  expect_csv_matches(tool, fixture("DOAC2019.dbc"), c("CAUSABAS", "DTOBITO", "IDADE", "CODMUNRES"))
  expect_csv_matches(tool, fixture("LTANSE16.dbc"), c("DT_NOTIFIC", "ID_MUNICIP"))
})
