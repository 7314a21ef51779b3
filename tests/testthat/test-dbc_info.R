test_that("the header of every real file is described", {
  for (i in seq_len(nrow(real_files))) {
    case <- real_files[i, ]
    bytes <- read_bytes(fixture(case$file))
    info <- dbc_info(fixture(case$file))
    expect_s3_class(info, "quarnelo_dbc_info")
    expect_identical(info$format, "dbc")
    expect_identical(info$records, case$records)
    expect_identical(info$record_length, case$record_length)
    expect_identical(info$header_size, case$header_size)
    expect_identical(info$check_value, crc32_hex(read_bytes(decompressed(case$file, local_folder()))))
    data <- read_dbc(fixture(case$file), progress = FALSE)
    expect_identical(make.names(info$fields$name, unique = TRUE), names(data))
    expect_identical(info$fields$column, vapply(data, function(x) {
      switch(class(x)[1], character = "character", numeric = "double", class(x)[1])
    }, "", USE.NAMES = FALSE))
  }
  expect_identical(dbc_info(fixture("LTANSE16.dbc"))$last_update, as.Date("2020-01-23"))
})

test_that("the print method shows the header and the fields", {
  info <- dbc_info(fixture("LTANSE16.dbc"))
  expect_output(print(info), "records:       2")
  expect_output(print(info), "check value:   9caac3b2")
  expect_output(print(info), "NU_NOTIFIC")
})

test_that("a plain DBF file, and a header without its terminator, are described", {
  folder <- local_folder()
  fields <- make_fields(c("A", "B"), c("C", "N"), c(3, 4), c(0, 1))
  for (terminator in c(TRUE, FALSE)) {
    path <- write_bytes(dbf_bytes(fields, list(list("x", "1.5")), terminator = terminator),
                        file.path(folder, "t.dbf"))
    info <- dbc_info(path)
    expect_identical(info$format, "dbf")
    expect_true(is.na(info$check_value))
    expect_identical(info$fields$name, c("A", "B"))
    expect_identical(info$fields$column, c("character", "double"))
    expect_identical(read_dbf(path, progress = FALSE)$B, 1.5)
  }
})

test_that("bad arguments are refused", {
  # Several paths make a catalogue, in which missing files are rows of NA.
  expect_warning(info <- dbc_info(c("a", "b")), "'a' does not exist",
                 class = "quarnelo_info_warning")
  expect_identical(info$records, c(NA_real_, NA_real_))
  expect_error(dbc_info(1), class = "quarnelo_argument_error")
  expect_error(dbc_info(c("a", "b"), recursive = NA), class = "quarnelo_argument_error")
})

test_that("a header damaged by a download in text mode is described as the readers repair it", {
  folder <- local_folder()
  # Ten records: the record count holds a line feed byte, which the damage
  # turns into two bytes, so that the header as it is makes no sense.
  fields <- make_fields(c("A", "B"), c("C", "N"), c(5, 3))
  dbf <- dbf_bytes(fields, lapply(1:10, function(i) list("abcde", sprintf("%3d", i))))
  sound <- write_bytes(dbc_bytes(dbf), file.path(folder, "sound.dbc"))
  damaged <- write_bytes(text_mode_damage(dbc_bytes(dbf)), file.path(folder, "damaged.dbc"))
  info <- dbc_info(damaged)
  expect_true(info$text_mode_damage)
  expect_false(dbc_info(sound)$text_mode_damage)
  expect_identical(info[c("records", "header_size", "check_value", "fields")],
                   dbc_info(sound)[c("records", "header_size", "check_value", "fields")])
  expect_output(print(info), "damaged by a download in text mode")
  expect_warning(data <- read_dbc(damaged, progress = FALSE), class = "quarnelo_repair_warning")
  expect_identical(data, read_dbc(sound, progress = FALSE))
})
