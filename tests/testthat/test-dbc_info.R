test_that("dbc_info() describes the real files from their headers", {
  folder <- local_folder()
  for (i in seq_len(nrow(real_files))) {
    case <- real_files[i, ]
    bytes <- read_bytes(fixture(case$file))
    info <- dbc_info(fixture(case$file))
    expect_s3_class(info, "quarnelo_dbc_info")
    expect_identical(info$format, "dbc")
    expect_identical(info$version, 3L)
    expect_equal(info$records, case$records)
    expect_equal(info$record_length, case$record_length)
    expect_equal(info$header_size, case$header_size)
    expect_identical(info$check_value, stored_crc(bytes))
    # A record is its deletion flag and its fields.
    expect_equal(sum(info$fields$length) + 1, case$record_length)
    data <- read_dbc(fixture(case$file))
    expect_identical(info$fields$name, names(data))
    expect_identical(info$fields$type == "D", vapply(data, inherits, NA, "Date", USE.NAMES = FALSE))

    plain <- dbc_info(decompressed(case$file, folder))
    expect_identical(plain$format, "dbf")
    expect_identical(plain$check_value, NA_character_)
    expect_identical(plain$fields, info$fields)
  }
})

test_that("the last-update date is read as years since 1900, month and day", {
  # LTANSE16.dbc holds the bytes 0x78 0x01 0x17: 120, 1, 23.
  expect_identical(dbc_info(fixture("LTANSE16.dbc"))$last_update, as.Date("2020-01-23"))
})

test_that("the print method shows the header and the fields", {
  info <- dbc_info(fixture("LTANSE16.dbc"))
  output <- capture.output(result <- print(info))
  expect_identical(result, info)
  expect_true(any(grepl("records: +2$", output)))
  expect_true(any(grepl("header size: +2050 bytes", output)))
  expect_true(any(grepl(info$check_value, output, fixed = TRUE)))
  expect_true(any(grepl("NU_NOTIFIC", output)))
  expect_true(any(grepl("fields \\(63\\)", output)))
})

test_that("bad headers are header errors that say what is wrong", {
  folder <- local_folder()
  good <- read_bytes(fixture("LTANSE16.dbc"))
  small_size <- good
  small_size[9:10] <- as.raw(c(20, 0))
  big_size <- good
  big_size[9:10] <- as.raw(c(0xFF, 0x7F))
  no_terminator <- good
  h <- header_size_of(good)
  no_terminator[seq(33, h, by = 32)] <- charToRaw("X")
  cases <- list(
    list(bytes = good[1:20], reason = "shorter than the 32 bytes"),
    list(bytes = small_size, reason = "header size, 20 bytes, is too small"),
    list(bytes = big_size, reason = "header size, 32767 bytes, is larger than the file"),
    list(bytes = no_terminator, reason = "no 0x0D terminator")
  )
  for (case in cases) {
    path <- file.path(folder, "bad.dbc")
    writeBin(case$bytes, path)
    expect_error(dbc_info(path), case$reason, class = "quarnelo_header_error")
    expect_error(dbc_info(path), path, fixed = TRUE, class = "quarnelo_error")
  }
  expect_error(dbc_info(file.path(folder, "absent.dbc")), class = "quarnelo_input_error")
})
