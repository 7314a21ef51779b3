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

test_that("DuckDB reads the Parquet files with their types and values", {
  # An engine of its own, installed by the test runner with npm
  # (@duckdb/node-api) into the folder QUARNELO_DUCKDB_NODE names.
  modules <- Sys.getenv("QUARNELO_DUCKDB_NODE")
  skip_if(!nzchar(modules) || !nzchar(Sys.which("node")), "DuckDB for node is not installed")
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  fields <- make_fields(c("NAME", "COUNT", "AMOUNT", "SEEN", "FLAG"), c("C", "N", "N", "D", "L"),
                        c(12, 4, 8, 8, 1), c(0, 0, 2, 0, 0))
  records <- list(list("S\u00c3O JOS\u00c9", "12", "1.25", "20160225", "T"),
                  list("", "", "", "", "?"),
                  list("x", "-7", "-0.5", "19991231", "F"))
  dbc <- write_table_dbc(folder, "typed.dbc", fields, rep(records, 100))
  parquet <- dbc2parquet(dbc, chunk_size = 70, progress = FALSE)
  script <- file.path(folder, "query.mjs")
  writeLines(c(
    sprintf("import { DuckDBInstance } from '%s';",
            file.path(modules, "node_modules", "@duckdb", "node-api", "lib", "index.js")),
    "const db = await DuckDBInstance.create(':memory:');",
    "const connection = await db.connect();",
    sprintf("const file = \"read_parquet('%s')\";", parquet),
    "const types = await connection.runAndReadAll(`DESCRIBE SELECT * FROM ${file}`);",
    "console.log(types.getRowObjectsJson().map(r => r.column_type).join(','));",
    "const rows = await connection.runAndReadAll(`SELECT NAME, COUNT, AMOUNT, CAST(SEEN AS VARCHAR) AS SEEN, FLAG FROM ${file} LIMIT 3`);",
    "for (const r of rows.getRowObjectsJson()) {",
    "  console.log([r.NAME, r.COUNT, r.AMOUNT, r.SEEN, r.FLAG].map(v => v === null ? 'NA' : String(v)).join('|'));",
    "}",
    "const n = await connection.runAndReadAll(`SELECT count(*) AS n FROM ${file}`);",
    "console.log(n.getRowObjectsJson()[0].n);"
  ), script)
  out <- system2("node", script, stdout = TRUE, stderr = TRUE)
  expect_identical(out[1], "VARCHAR,INTEGER,DOUBLE,DATE,BOOLEAN")
  expect_identical(enc2utf8(out[2:5]), c("S\u00c3O JOS\u00c9|12|1.25|2016-02-25|true",
                                          "NA|NA|NA|NA|NA", "x|-7|-0.5|1999-12-31|false", "300"))
})
