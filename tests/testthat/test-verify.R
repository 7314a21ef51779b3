# Files derived from a real one whose check value or stream is changed; the
# true table comes from a conversion without the check.
check_cases <- function(folder, name = "LEIVMA16.dbc") {
  good <- read_bytes(fixture(name))
  h <- header_size_of(good)
  changed <- good
  changed[h + 1:4] <- as.raw(c(0x01, 0x02, 0x03, 0x04))
  zeroed <- good
  zeroed[h + 1:4] <- as.raw(0)
  flipped <- good
  flipped[h + 3000] <- xor(flipped[h + 3000], as.raw(0x10))
  files <- list(changed = changed, zeroed = zeroed, flipped = flipped)
  for (case in names(files)) writeBin(files[[case]], file.path(folder, paste0(case, ".dbc")))
  list(
    truth = read_bytes(decompressed(name, folder)),
    stored_good = stored_crc(good),
    path = function(case) file.path(folder, paste0(case, ".dbc"))
  )
}

test_that("a table that does not match its check value is a checksum error showing both values", {
  folder <- local_folder()
  files <- check_cases(folder)
  cases <- list(
    # The stored value is wrong; the table is right.
    list(file = files$path("changed"), stored = "04030201",
         computed = crc32_hex(files$truth)),
    # The stream is damaged yet decodes; the stored value is the true one.
    list(file = files$path("flipped"), stored = files$stored_good, computed = NULL)
  )
  for (case in cases) {
    if (is.null(case$computed)) {
      damaged <- dbc2dbf(case$file, file.path(folder, "damaged.dbf"), verify = FALSE)
      expect_false(identical(read_bytes(damaged), files$truth))
      case$computed <- crc32_hex(read_bytes(damaged))
      unlink(damaged)
    }
    for (run in list(
      function() read_dbc(case$file),
      function() dbc2dbf(case$file, file.path(folder, "out.dbf"))
    )) {
      error <- expect_error(run(), class = "quarnelo_checksum_error")
      expect_s3_class(error, "quarnelo_error")
      expect_match(conditionMessage(error), "damaged")
      expect_match(conditionMessage(error), case$stored, fixed = TRUE)
      expect_match(conditionMessage(error), case$computed, fixed = TRUE)
      expect_match(conditionMessage(error), case$file, fixed = TRUE)
    }
    expect_false(file.exists(file.path(folder, "out.dbf")))
  }
})

test_that("a failed check leaves an existing output as it was", {
  folder <- local_folder()
  files <- check_cases(folder)
  out <- file.path(folder, "out.dbf")
  writeLines("previous table", out)
  expect_error(dbc2dbf(files$path("changed"), out, overwrite = TRUE),
               class = "quarnelo_checksum_error")
  expect_identical(readLines(out), "previous table")
})

test_that("a stored value of 0 is no check value, and verify = FALSE skips the check", {
  folder <- local_folder()
  files <- check_cases(folder)
  runs <- list(
    list(file = files$path("zeroed"), verify = TRUE),
    list(file = files$path("changed"), verify = FALSE)
  )
  truth <- foreign::read.dbf(decompressed("LEIVMA16.dbc", local_folder()), as.is = TRUE)
  for (run in runs) {
    out <- dbc2dbf(run$file, file.path(folder, "ok.dbf"), verify = run$verify,
                   overwrite = TRUE)
    expect_identical(read_bytes(out), files$truth)
    expect_identical(read_dbc(run$file, verify = run$verify, encoding = NULL), truth)
  }
})

test_that("files written with the test encoder convert back to their table", {
  folder <- local_folder()
  dbf <- decompressed("LTANSE16.dbc", folder)
  dbc <- write_dbc(dbf, file.path(folder, "again.dbc"))
  expect_false(identical(read_bytes(dbc), read_bytes(fixture("LTANSE16.dbc"))))
  out <- dbc2dbf(dbc, file.path(folder, "again.dbf"))
  expect_identical(read_bytes(out), read_bytes(dbf))
})
