test_that("every real table compresses into a .dbc file no larger than the publisher's", {
  folder <- local_folder()
  for (name in real_files$file) {
    dbf <- decompressed(name, folder)
    for (best in c(FALSE, TRUE)) {
      dbc <- dbf2dbc(dbf, file.path(folder, paste0(best, "-", name)), best = best,
                     progress = FALSE)
      expect_lte(file.size(dbc), file.size(fixture(name)))
      # The same header and check value as the publisher's, and the same table.
      published <- read_bytes(fixture(name))
      h <- header_size_of(published)
      expect_identical(read_bytes(dbc)[seq_len(h + 4)], published[seq_len(h + 4)], info = name)
      expect_identical(read_bytes(dbc2dbf(dbc, file.path(folder, "back.dbf"), overwrite = TRUE,
                                          progress = FALSE)),
                       read_bytes(dbf), info = name)
    }
  }
})

test_that("generated tables of every field type round-trip", {
  folder <- local_folder()
  dbf <- write_bytes(dbf_bytes(edge_fields, rep(edge_records, 200)), file.path(folder, "edges.dbf"))
  dbc <- dbf2dbc(dbf, progress = FALSE)
  expect_identical(dbc, file.path(folder, "edges.dbc"))
  expect_identical(read_dbc(dbc, progress = FALSE), read_dbf(dbf, progress = FALSE))
})

test_that("a folder of tables is compressed into a folder, existing outputs kept", {
  folder <- local_folder()
  for (name in c("LTANSE16.dbc", "LEIVAC15.dbc")) decompressed(name, folder)
  out <- local_folder()
  writeLines("keep", file.path(out, "LTANSE16.dbc"))
  error <- expect_error(dbf2dbc(folder, out, progress = FALSE), class = "quarnelo_batch_error")
  expect_match(conditionMessage(error), "already exists")
  expect_identical(readLines(file.path(out, "LTANSE16.dbc")), "keep")
  expect_true(file.exists(file.path(out, "LEIVAC15.dbc")))
  dbf2dbc(folder, out, overwrite = TRUE, progress = FALSE)
  expect_identical(read_bytes(file.path(out, "LTANSE16.dbc"))[1:2050],
                   read_bytes(fixture("LTANSE16.dbc"))[1:2050])
})

test_that("inputs that are no whole DBF table are refused", {
  folder <- local_folder()
  dbf <- read_bytes(decompressed("LTANSE16.dbc", folder))
  cases <- list(
    list(bytes = dbf[seq_len(length(dbf) - 300)], class = "quarnelo_input_error"),
    list(bytes = read_bytes(fixture("LTANSE16.dbc")), class = "quarnelo_input_error"),
    list(bytes = charToRaw("<html></html>"), class = "quarnelo_header_error")
  )
  for (case in cases) {
    input <- write_bytes(case$bytes, file.path(folder, "case.dbf"))
    expect_error(dbf2dbc(input, file.path(folder, "out.dbc"), progress = FALSE), class = case$class)
    expect_false(file.exists(file.path(folder, "out.dbc")))
  }
})
