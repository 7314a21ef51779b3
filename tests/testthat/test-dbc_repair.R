# Real files as a download in text mode leaves them (every 0x0A written as
# 0x0D 0x0A), and what reading, converting and repairing make of them.
damaged_copies <- function(folder) {
  names <- c("DOAC2019.dbc", "LEIVMA16.dbc", "DNAC2005.DBC")
  vapply(names, function(name) {
    write_bytes(text_mode_damage(read_bytes(fixture(name))), file.path(folder, name))
  }, "")
}

test_that("a file damaged by a text-mode download is read as published, with a warning", {
  folder <- local_folder()
  for (name in names(damaged <- damaged_copies(folder))) {
    expect_warning(data <- read_dbc(damaged[[name]], progress = FALSE), "text mode",
                   class = "quarnelo_repair_warning")
    expect_identical(data, read_dbc(fixture(name), progress = FALSE), info = name)
  }
})

test_that("dbc2dbf() and dbc_repair() give back the published tables and files", {
  folder <- local_folder()
  out <- local_folder()
  damaged <- damaged_copies(folder)
  for (name in names(damaged)) {
    expect_warning(dbf <- dbc2dbf(damaged[[name]], out, progress = FALSE),
                   class = "quarnelo_repair_warning")
    expect_identical(read_bytes(dbf), read_bytes(decompressed(name, local_folder())), info = name)
    repaired <- dbc_repair(damaged[[name]], file.path(out, paste0("r-", name)))
    expect_identical(read_bytes(repaired), read_bytes(fixture(name)), info = name)
  }
  expect_identical(stale_scratch(out), character())
})

test_that("a chunked read and a Parquet file repair the damage too", {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  damaged <- damaged_copies(folder)[["LEIVMA16.dbc"]]
  expected <- read_dbc(fixture("LEIVMA16.dbc"), progress = FALSE)
  rows <- 0
  expect_warning(read_dbc_chunked(damaged, function(data, first) rows <<- rows + nrow(data),
                                  chunk_size = 100, progress = FALSE),
                 class = "quarnelo_repair_warning")
  expect_identical(rows, 1031)
  expect_warning(parquet <- dbc2parquet(damaged, folder, progress = FALSE),
                 class = "quarnelo_repair_warning")
  expect_identical(nrow(nanoparquet::read_parquet(parquet)), 1031L)
})

test_that("without a check value the damage is not repaired silently", {
  folder <- local_folder()
  bytes <- read_bytes(fixture("LEIVMA16.dbc"))
  h <- header_size_of(bytes)
  bytes[h + 1:4] <- as.raw(0)
  path <- write_bytes(text_mode_damage(bytes), file.path(folder, "no-check.dbc"))
  for (run in list(function() read_dbc(path), function() dbc2dbf(path, progress = FALSE),
                   function() dbc_repair(path))) {
    error <- expect_error(run(), class = "quarnelo_damaged_error")
    expect_match(conditionMessage(error), "mode = \"wb\"", fixed = TRUE)
    expect_match(conditionMessage(error), "no check value")
  }
  repaired <- dbc_repair(path, file.path(folder, "taken.dbc"), verify = FALSE)
  expect_identical(read_bytes(repaired), bytes)
})

test_that("dbc_repair() leaves alone a file without the damage, and one it cannot repair", {
  folder <- local_folder()
  sound <- copy_to(fixture("LEIVMA16.dbc"), folder, "sound.dbc")
  expect_error(dbc_repair(sound), "does not show the damage", class = "quarnelo_repair_error")
  # The pattern, but other damage as well: the repaired table does not match.
  bytes <- text_mode_damage(read_bytes(fixture("LEIVMA16.dbc")))
  bytes[length(bytes) - 100] <- xor(bytes[length(bytes) - 100], as.raw(0x20))
  other <- write_bytes(bytes, file.path(folder, "other.dbc"))
  expect_error(dbc_repair(other, file.path(folder, "out.dbc")), class = "quarnelo_error")
  expect_identical(entries(folder), c("other.dbc", "sound.dbc"))
})

test_that("dbc_repair() on a full disk is an output error naming the output, and leaves nothing", {
  skip_on_os("windows")
  skip_if(!nzchar(Sys.which("bash")))
  folder <- local_folder()
  damaged <- damaged_copies(folder)[["LEIVMA16.dbc"]]
  out <- file.path(folder, "out.dbc")
  script <- file.path(folder, "repair.R")
  writeLines(c(
    sprintf("e <- tryCatch(quarnelo::dbc_repair(%s, %s, progress = FALSE), error = function(e) e)",
            deparse(damaged), deparse(out)),
    "cat(class(e), sep = '\\n'); cat('MESSAGE:', conditionMessage(e), '\\n')"
  ), script)
  # A file of the process may not grow beyond 1 KiB: its writes fail (EFBIG)
  # as they do on a full disk, the signal that would go with them ignored.
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("trap '' XFSZ; ulimit -f 1; exec %s --vanilla %s", shQuote(rscript),
                     shQuote(script))
  result <- system2("bash", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE,
                    env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  expect_true("quarnelo_output_error" %in% result)
  message <- grep("^MESSAGE:", result, value = TRUE)
  expect_match(message, sprintf("'%s' could not be written", out), fixed = TRUE)
  expect_match(message, "is the disk full")
  expect_no_match(message, "scratch")
  expect_setequal(entries(folder), c("DOAC2019.dbc", "LEIVMA16.dbc", "DNAC2005.DBC", "repair.R"))
})
