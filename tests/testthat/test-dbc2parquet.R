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

# The lines that a DuckDB script prints: `body` runs after `connection` is
# made. DuckDB is an engine of its own, installed by the test runner with npm
# (@duckdb/node-api) into the folder QUARNELO_DUCKDB_NODE names.
duckdb_lines <- function(folder, body) {
  modules <- Sys.getenv("QUARNELO_DUCKDB_NODE")
  script <- file.path(folder, "query.mjs")
  writeLines(c(
    sprintf("import { DuckDBInstance } from '%s';",
            file.path(modules, "node_modules", "@duckdb", "node-api", "lib", "index.js")),
    "const db = await DuckDBInstance.create(':memory:');",
    "const connection = await db.connect();",
    "const rows = async (sql) => (await connection.runAndReadAll(sql)).getRowObjectsJson();",
    body
  ), script)
  out <- enc2utf8(system2("node", script, stdout = TRUE, stderr = TRUE)); if (Sys.getenv("DEBUGQ") != "") print(out); out
}

skip_without_duckdb <- function() {
  skip_if(!nzchar(Sys.getenv("QUARNELO_DUCKDB_NODE")) || !nzchar(Sys.which("node")),
          "DuckDB for node is not installed")
}

test_that("edges of every type read back alike by nanoparquet and DuckDB", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  # Long distinct names overflow a text column's dictionary into PLAIN pages.
  n <- 30000
  fields <- make_fields(c("NAME", "CODE", "EMPTY", "BIG", "SMALL", "SEEN", "FLAG"),
                        c("C", "C", "C", "N", "N", "D", "L"), c(60, 3, 5, 12, 4, 8, 1))
  records <- lapply(seq_len(n), function(i) {
    list(sprintf("person %08d %s", i, strrep("x", 30)), c("", "A", "\u00c9")[i %% 3 + 1], "",
         c("123456789012", "-5", "")[i %% 3 + 1], c("12", "", "-999")[i %% 3 + 1],
         c("00010101", "99991231", "", "20240229")[i %% 4 + 1], c("T", "F", "?")[i %% 3 + 1])
  })
  dbc <- write_table_dbc(folder, "edges.dbc", fields, records)
  parquet <- dbc2parquet(dbc, chunk_size = 12000, progress = FALSE)
  expected <- without_types(read_dbc(dbc, progress = FALSE))
  expect_true(all(is.na(expected$EMPTY)))
  expect_equal(read_parquet_table(parquet), expected)
  metadata <- nanoparquet::read_parquet_metadata(parquet)
  expect_identical(nrow(metadata$row_groups), 3L)
  kv <- metadata$file_meta_data$key_value_metadata[[1L]]
  expect_identical(kv$value[kv$key == "quarnelo.source"], "edges.dbc")
  expect_match(kv$value[kv$key == "quarnelo.source_crc32"], "^[0-9a-f]{8}$")
  schema <- nanoparquet::read_parquet_schema(parquet)
  expect_identical(schema$type[-1], c("BYTE_ARRAY", "BYTE_ARRAY", "BYTE_ARRAY", "INT64", "INT32",
                                      "INT32", "BOOLEAN"))

  skip_without_duckdb()
  out <- duckdb_lines(folder, c(
    sprintf("const file = \"read_parquet('%s')\";", parquet),
    "console.log((await rows(`DESCRIBE SELECT * FROM ${file}`)).map(r => r.column_type).join(','));",
    "const s = await rows(`SELECT count(*) AS n, count(EMPTY) AS e, min(SEEN)::VARCHAR AS lo, max(SEEN)::VARCHAR AS hi, sum(BIG) AS big, count(DISTINCT NAME) AS names, max(CODE) AS code FROM ${file}`);",
    "console.log(Object.values(s[0]).join('|'));"
  ))
  expect_identical(out[1], "VARCHAR,VARCHAR,VARCHAR,BIGINT,INTEGER,DATE,BOOLEAN")
  big <- sum(expected$BIG, na.rm = TRUE)
  expect_identical(out[2], paste(n, 0, "0001-01-01", "9999-12-31", format(big, scientific = FALSE),
                                 n, "\u00c9", sep = "|"))
})

test_that("a table of no records is a Parquet file of no rows with its columns", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  dbc <- write_table_dbc(folder, "none.dbc", make_fields(c("A", "N"), c("C", "N"), c(3, 4)), list())
  parquet <- dbc2parquet(dbc, progress = FALSE)
  data <- read_parquet_table(parquet)
  expect_identical(names(data), c("A", "N"))
  expect_identical(nrow(data), 0L)
})

test_that("DuckDB reads the Parquet files with their types and values", {
  skip_without_duckdb()
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  fields <- make_fields(c("NAME", "COUNT", "AMOUNT", "SEEN", "FLAG"), c("C", "N", "N", "D", "L"),
                        c(12, 4, 8, 8, 1), c(0, 0, 2, 0, 0))
  records <- list(list("S\u00c3O JOS\u00c9", "12", "1.25", "20160225", "T"),
                  list("", "", "", "", "?"),
                  list("x", "-7", "-0.5", "19991231", "F"))
  dbc <- write_table_dbc(folder, "typed.dbc", fields, rep(records, 100))
  parquet <- dbc2parquet(dbc, chunk_size = 70, progress = FALSE)
  out <- duckdb_lines(folder, c(
    sprintf("const file = \"read_parquet('%s')\";", parquet),
    "const types = await connection.runAndReadAll(`DESCRIBE SELECT * FROM ${file}`);",
    "console.log(types.getRowObjectsJson().map(r => r.column_type).join(','));",
    "const picked = await connection.runAndReadAll(`SELECT NAME, COUNT, AMOUNT, CAST(SEEN AS VARCHAR) AS SEEN, FLAG FROM ${file} LIMIT 3`);",
    "for (const r of picked.getRowObjectsJson()) {",
    "  console.log([r.NAME, r.COUNT, r.AMOUNT, r.SEEN, r.FLAG].map(v => v === null ? 'NA' : String(v)).join('|'));",
    "}",
    "const n = await connection.runAndReadAll(`SELECT count(*) AS n FROM ${file}`);",
    "console.log(n.getRowObjectsJson()[0].n);"
  ))
  expect_identical(out[1], "VARCHAR,INTEGER,DOUBLE,DATE,BOOLEAN")
  expect_identical(enc2utf8(out[2:5]), c("S\u00c3O JOS\u00c9|12|1.25|2016-02-25|true",
                                          "NA|NA|NA|NA|NA", "x|-7|-0.5|1999-12-31|false", "300"))
})

test_that("a dataset of differing tables is one table to DuckDB and to nanoparquet", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  # B is an integer in one month and a double in the other; C is in one only.
  write_table_dbc(folder, "RDSP2301.dbc", make_fields(c("A", "B"), c("C", "N"), c(4, 4)),
                  list(list("x", "12"), list("y", "-3")))
  write_table_dbc(folder, "RDSP2302.dbc",
                  make_fields(c("B", "A", "C"), c("N", "C", "D"), c(6, 4, 8), c(2, 0, 0)),
                  list(list("1.5", "z", "20230201")))
  write_table_dbc(folder, "PASP2301a.dbc", make_fields("A", "C", 4), list(list("p")))
  inputs <- file.path(folder, c("RDSP2301.dbc", "RDSP2302.dbc"))
  out <- file.path(folder, "ds")
  expect_warning(dbc2parquet(inputs, out, dataset = TRUE, progress = FALSE),
                 class = "quarnelo_type_warning")
  files <- sort(list.files(out, recursive = TRUE))
  expect_identical(files, c("type=RD/uf=SP/year=2023/month=1/RDSP2301.parquet",
                            "type=RD/uf=SP/year=2023/month=2/RDSP2302.parquet"))
  first <- nanoparquet::read_parquet(file.path(out, files[1]))
  expect_identical(names(first), c("A", "B", "C", "source_file"))
  expect_identical(first$B, c(12, -3))
  expect_true(all(is.na(first$C)))
  expect_identical(first$source_file, rep("RDSP2301.dbc", 2))

  # Unchanged sources are skipped on a second run.
  before <- file.info(file.path(out, files))$mtime
  # (RDSP2301.dbc names no part.)
  expect_error(dbc2parquet(folder, out, dataset = TRUE, progress = FALSE,
                           partition_by = c("type", "uf", "year", "month", "part")),
               class = "quarnelo_dataset_error")
  expect_warning(dbc2parquet(inputs, out, dataset = TRUE, progress = FALSE, workers = 2),
                 class = "quarnelo_type_warning")
  expect_identical(file.info(file.path(out, files))$mtime, before)
  # A name without the keys refuses the dataset before anything is written.
  expect_error(suppressWarnings(
    dbc2parquet(c(inputs, fixture("LEIVMA16.dbc")), file.path(folder, "other"),
                dataset = TRUE, partition_by = "month", progress = FALSE)
  ), class = "quarnelo_dataset_error")
  expect_false(dir.exists(file.path(folder, "other")))

  skip_without_duckdb()
  lines <- duckdb_lines(folder, c(
    sprintf("const file = \"read_parquet('%s/**/*.parquet', hive_partitioning = true)\";", out),
    "const r = await rows(`SELECT type, uf, year, month, A, B, C::VARCHAR AS C, source_file FROM ${file} ORDER BY month, A`);",
    "for (const x of r) console.log(Object.values(x).join('|'));"
  ))
  expect_identical(lines, c("RD|SP|2023|1|x|12||RDSP2301.dbc",
                            "RD|SP|2023|1|y|-3||RDSP2301.dbc",
                            "RD|SP|2023|2|z|1.5|2023-02-01|RDSP2302.dbc"))
})

test_that("a dataset partitioned by a column of the tables is one table to DuckDB", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  # Values that a path cannot hold as they are, a missing one, and a month
  # that lacks the column: all its rows are missing there.
  write_table_dbc(folder, "RDSP2301.dbc", make_fields(c("A", "SEXO"), c("C", "C"), c(4, 3)),
                  list(list("a", "M"), list("b", "F"), list("c", ""), list("d", "a/b"),
                       list("e", ".."), list("f", "M"), list("g", "5%")))
  write_table_dbc(folder, "RDSP2302.dbc", make_fields("A", "C", 4), list(list("h")))
  inputs <- file.path(folder, c("RDSP2301.dbc", "RDSP2302.dbc"))
  out <- file.path(folder, "ds")
  dbc2parquet(inputs, out, dataset = TRUE, partition_by = c("month", "SEXO"), progress = FALSE)
  files <- sort(list.files(out, recursive = TRUE))
  expect_identical(files, sort(c(
    "month=1/SEXO=%2E%2E/RDSP2301.parquet", "month=1/SEXO=5%25/RDSP2301.parquet",
    "month=1/SEXO=F/RDSP2301.parquet", "month=1/SEXO=M/RDSP2301.parquet",
    "month=1/SEXO=__HIVE_DEFAULT_PARTITION__/RDSP2301.parquet",
    "month=1/SEXO=a%2Fb/RDSP2301.parquet",
    "month=2/SEXO=__HIVE_DEFAULT_PARTITION__/RDSP2302.parquet")))
  # The column is in the folder names only.
  m <- nanoparquet::read_parquet(file.path(out, "month=1/SEXO=M/RDSP2301.parquet"))
  expect_identical(names(m), c("A", "source_file"))
  expect_identical(m$A, c("a", "f"))

  # A second run leaves them; a changed source is split again, and its
  # partitions that no value fills any more go.
  before <- file.info(file.path(out, files))$mtime
  dbc2parquet(inputs, out, dataset = TRUE, partition_by = c("month", "SEXO"), progress = FALSE)
  expect_identical(file.info(file.path(out, files))$mtime, before)
  write_table_dbc(folder, "RDSP2301.dbc", make_fields(c("A", "SEXO"), c("C", "C"), c(4, 3)),
                  list(list("a", "M"), list("b", "F"), list("c", "")))
  dbc2parquet(inputs, out, dataset = TRUE, partition_by = c("month", "SEXO"), progress = FALSE)
  expect_identical(sort(list.files(out, pattern = "parquet$", recursive = TRUE)), sort(c(
    "month=1/SEXO=F/RDSP2301.parquet", "month=1/SEXO=M/RDSP2301.parquet",
    "month=1/SEXO=__HIVE_DEFAULT_PARTITION__/RDSP2301.parquet",
    "month=2/SEXO=__HIVE_DEFAULT_PARTITION__/RDSP2302.parquet")))

  # More values than a source may split into: refused, nothing written.
  many <- lapply(seq_len(300), function(i) list(sprintf("%d", i), sprintf("%03d", i)))
  write_table_dbc(folder, "RDSP2303.dbc", make_fields(c("A", "SEXO"), c("C", "C"), c(4, 3)), many)
  other <- file.path(folder, "other")
  expect_error(dbc2parquet(file.path(folder, "RDSP2303.dbc"), other, dataset = TRUE,
                           partition_by = "SEXO", progress = FALSE),
               "more than 256 values", class = "quarnelo_input_error")
  expect_length(list.files(other, pattern = "parquet$", recursive = TRUE), 0L)
  expect_error(dbc2parquet(inputs, other, dataset = TRUE, partition_by = "NOPE", progress = FALSE),
               class = "quarnelo_dataset_error")

  skip_without_duckdb()
  # The values the folder names escape, as DuckDB reads them back.
  odd <- file.path(folder, "odd")
  write_table_dbc(folder, "RDSP2304.dbc", make_fields(c("A", "SEXO"), c("C", "C"), c(4, 3)),
                  list(list("d", "a/b"), list("e", ".."), list("g", "5%"), list("i", "=?")))
  dbc2parquet(file.path(folder, "RDSP2304.dbc"), odd, dataset = TRUE, partition_by = "SEXO",
              progress = FALSE)
  lines <- duckdb_lines(folder, c(
    sprintf("const file = \"read_parquet('%s/**/*.parquet', hive_partitioning = true)\";", out),
    sprintf("const odd = \"read_parquet('%s/**/*.parquet', hive_partitioning = true)\";", odd),
    "const r = await rows(`SELECT month, SEXO, A, source_file FROM ${file} ORDER BY A`);",
    "for (const x of r) console.log(Object.values(x).join('|'));",
    "const o = await rows(`SELECT SEXO, A FROM ${odd} ORDER BY A`);",
    "for (const x of o) console.log(Object.values(x).join('|'));"
  ))
  expect_identical(lines, c("1|M|a|RDSP2301.dbc", "1|F|b|RDSP2301.dbc", "1||c|RDSP2301.dbc",
                            "2||h|RDSP2302.dbc", "a/b|d", "..|e", "5%|g", "=?|i"))
})
