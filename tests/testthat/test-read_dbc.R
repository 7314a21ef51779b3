test_that("read_dbc() returns what read.dbf() reads from the converted file", {
  folder <- local_folder()
  for (i in seq_len(nrow(real_files))) {
    case <- real_files[i, ]
    dbf <- decompressed(case$file, folder)
    for (as.is in c(TRUE, FALSE)) {
      expected <- foreign::read.dbf(dbf, as.is = as.is)
      data <- read_dbc(fixture(case$file), as.is = as.is, encoding = NULL)
      expect_identical(data, expected, info = case$file)
      expect_identical(nrow(data), as.integer(case$records))
    }
  }
})

test_that("text columns stay character by default", {
  data <- read_dbc(fixture("LTANSE16.dbc"))
  expect_type(data$ID_AGRAVO, "character")
  expect_s3_class(read_dbc(fixture("LTANSE16.dbc"), as.is = FALSE)$ID_AGRAVO, "factor")
})

test_that("further arguments go on to read.dbf()", {
  expect_error(read_dbc(fixture("LTANSE16.dbc"), no_such_argument = 1), "unused argument")
})

test_that("no temporary file is left behind, on success or failure", {
  folder <- local_folder()
  good <- read_bytes(fixture("LTANSE16.dbc"))
  h <- header_size_of(good)
  truncated <- file.path(folder, "truncated.dbc")
  writeBin(good[seq_len(h + 40)], truncated)
  wrong_check <- file.path(folder, "wrong-check.dbc")
  good[h + 1] <- xor(good[h + 1], as.raw(1))
  writeBin(good, wrong_check)

  before <- entries(tempdir())
  read_dbc(fixture("LTANSE16.dbc"))
  expect_error(read_dbc(truncated), "blast decompression failed",
               class = "quarnelo_conversion_error")
  expect_error(read_dbc(wrong_check), class = "quarnelo_checksum_error")
  expect_error(read_dbc(fixture("LTANSE16.dbc"), no_such_argument = 1))
  expect_identical(entries(tempdir()), before)
})

test_that("a missing input is an input error that names it", {
  missing <- file.path(local_folder(), "absent.dbc")
  expect_error(read_dbc(missing), missing, fixed = TRUE, class = "quarnelo_input_error")
})

test_that("a plain DBF table under a .dbc name is read directly with a warning", {
  folder <- local_folder()
  dbf <- decompressed("LEIVMA16.dbc", folder)
  plain <- copy_to(dbf, folder, "plain.dbc")
  expect_warning(data <- read_dbc(plain), "not compressed",
                 class = "quarnelo_plain_dbf_warning")
  expect_identical(data, read_dbc(fixture("LEIVMA16.dbc")))
})
