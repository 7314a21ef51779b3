read_parquet_table <- function(path) {
  data <- as.data.frame(nanoparquet::read_parquet(path))
  attr(data, "row.names") <- .set_row_names(nrow(data))
  data
}

without_types <- function(data) {
  attr(data, "data_types") <- NULL
  data
}

test_that("every real file round-trips through Parquet with its column types", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  outputs <- dbc2parquet(test_path("fixtures", "real"), folder, chunk_size = 1000,
                         progress = FALSE)
  expect_identical(basename(outputs), sub("\\.dbc$", ".parquet", real_files$file[order(real_files$file)],
                                          ignore.case = TRUE))
  for (output in outputs) {
    name <- real_files$file[tolower(sub("\\.dbc$", "", real_files$file, ignore.case = TRUE)) ==
                              tolower(sub("\\.parquet$", "", basename(output)))]
    expect_equal(read_parquet_table(output), without_types(read_dbc(fixture(name), progress = FALSE)),
                 info = name)
  }
})

test_that("a table of many chunks keeps integers, doubles, dates, logicals and UTF-8 text", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  records <- rep(edge_records, 60)
  path <- write_table_dbc(folder, "edges.dbc", edge_fields, records)
  output <- dbc2parquet(path, file.path(folder, "edges.parquet"), chunk_size = 50,
                        progress = FALSE)
  expected <- without_types(read_dbc(path, progress = FALSE))
  expect_equal(read_parquet_table(output), expected)
  metadata <- nanoparquet::read_parquet_metadata(output)
  expect_identical(nrow(metadata$row_groups), as.integer(ceiling(length(records) / 50)))
})

test_that("outputs follow the rules of dbc2dbf(): kept unless overwrite, nothing partial", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  out <- file.path(folder, "out.parquet")
  writeLines("keep me", out)
  expect_error(dbc2parquet(fixture("LTANSE16.dbc"), out, progress = FALSE),
               "already exists", class = "quarnelo_output_error")
  expect_identical(readLines(out), "keep me")
  bytes <- read_bytes(fixture("DOAC2019.dbc"))
  cut <- write_bytes(bytes[seq_len(length(bytes) %/% 2)], file.path(folder, "cut.dbc"))
  expect_error(dbc2parquet(cut, out, overwrite = TRUE, chunk_size = 100, progress = FALSE),
               class = "quarnelo_incomplete_error")
  expect_identical(readLines(out), "keep me")
  expect_identical(entries(folder), c("cut.dbc", "out.parquet"))
  dbc2parquet(fixture("LTANSE16.dbc"), out, overwrite = TRUE, progress = FALSE)
  expect_identical(nrow(read_parquet_table(out)), 2L)
})

test_that("without nanoparquet the error names it and nothing is written", {
  local_binding("has_nanoparquet", function() FALSE)
  folder <- local_folder()
  error <- expect_error(dbc2parquet(fixture("LTANSE16.dbc"), folder),
                        class = "quarnelo_dependency_error")
  expect_match(conditionMessage(error), "install.packages(\"nanoparquet\")", fixed = TRUE)
  expect_identical(entries(folder), character())
})
