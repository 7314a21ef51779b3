# Faults that lived where R and the native core each made decisions of their
# own: each case shows the fault as it was found.

test_that("a date that is not UTF-8 is a missing date, not an error of strptime", {
  folder <- local_folder()
  fields <- make_fields(c("DT", "N"), c("D", "N"), c(8, 3))
  records <- list(list(c(charToRaw("2016"), as.raw(0xB6), charToRaw("101")), "1"),
                  list("20160225", "2"), list("2016 101", "3"))
  path <- write_table_dbc(folder, "dates.dbc", fields, records)
  for (encoding in list("auto", "latin1", NULL)) {
    data <- read_dbc(path, encoding = encoding, progress = FALSE)
    expect_identical(data$DT, as.Date(c(NA, "2016-02-25", "2016-10-01")))
  }
})

test_that("outputs that are one file under two names are refused before anything is written", {
  folder <- local_folder()
  a <- copy_to(fixture("LTANSE16.dbc"), folder, "a.dbc")
  b <- copy_to(fixture("LEIVMA16.dbc"), folder, "b.dbc")
  withr::local_dir(folder)
  error <- expect_error(dbc2dbf(c(a, b), c("dup.dbf", "./dup.dbf"), overwrite = TRUE,
                                progress = FALSE), class = "quarnelo_batch_error")
  expect_s3_class(error$conditions[[1]], "quarnelo_output_error")
  expect_match(conditionMessage(error$conditions[[1]]), "same file as another output")
  expect_true(file.exists("dup.dbf"))
  expect_identical(nrow(read_dbf("dup.dbf", progress = FALSE)), 2L)
})

test_that("a pipe at the output path is never replaced, even with overwrite = TRUE", {
  skip_if(.Platform$OS.type != "unix" || !nzchar(Sys.which("mkfifo")))
  folder <- local_folder()
  fifo <- file.path(folder, "out.dbf")
  system2("mkfifo", fifo)
  expect_error(dbc2dbf(fixture("LTANSE16.dbc"), fifo, overwrite = TRUE, progress = FALSE),
               "not a regular file", class = "quarnelo_output_error")
  expect_identical(identify_paths(fifo)$kind, "fifo")
})

test_that("an interrupt stops the converters within half a second, with and without workers", {
  skip_on_os("windows")
  folder <- local_folder()
  big <- big_dbc(folder, size = 3)
  dbf <- file.path(local_folder(), "big.dbf")
  dbc2dbf(big, dbf, verify = FALSE, progress = FALSE)
  copies <- file.path(local_folder(), "many")
  dir.create(copies)
  for (name in c("one.dbc", "two.dbc", "three.dbc")) file.copy(big, file.path(copies, name))
  out <- file.path(local_folder(), "out")
  dir.create(out)
  cases <- list(
    dbc2dbf = quote(dbc2dbf(big, file.path(out, "big.dbf"), progress = FALSE)),
    workers = quote(dbc2dbf(copies, out, workers = 3, progress = FALSE)),
    dbf2dbc = quote(dbf2dbc(dbf, file.path(out, "big.dbc"), progress = FALSE))
  )
  for (case in names(cases)) {
    started <- Sys.time()
    expect_identical(interrupted_after(0.05, eval(cases[[case]])), "interrupted", info = case)
    expect_lt(as.numeric(Sys.time() - started, units = "secs"), 0.55)
    expect_identical(entries(out), character(), info = case)
    expect_identical(stale_scratch(copies), character(), info = case)
  }
})

test_that("a text-mode repair under n_max is checked by the CRC-32, every time", {
  folder <- local_folder()
  path <- write_bytes(text_mode_damage(read_bytes(fixture("LEIVMA16.dbc"))),
                      file.path(folder, "damaged.dbc"))
  # The damage shows before the 1,000th record, so the first reading fails.
  for (i in 1:5) {
    expect_warning(data <- read_dbc(path, n_max = 1000, progress = FALSE),
                   class = "quarnelo_repair_warning")
    expect_identical(data, read_dbc(fixture("LEIVMA16.dbc"), n_max = 1000, progress = FALSE))
  }
})

test_that("a whole stream with too few records is damage, not a download cut short", {
  folder <- local_folder()
  fields <- make_fields("A", "C", 10)
  dbf <- dbf_bytes(fields, rep(list(list("abcdefghij")), 50))
  h <- header_size_of(dbf)
  short <- dbf[seq_len(h + 20 * 11)]
  path <- write_bytes(c(short[seq_len(h)], crc_bytes(short), implode_literals(short[-seq_len(h)])),
                      file.path(folder, "short.dbc"))
  for (reader in list(function() read_dbc(path, progress = FALSE),
                      function() dbc2dbf(path, file.path(folder, "out.dbf"), progress = FALSE))) {
    error <- expect_error(reader(), class = "quarnelo_damaged_error")
    expect_no_match(conditionMessage(error), "cut short as", fixed = TRUE)
    expect_match(conditionMessage(error), "not cut short")
  }
})

test_that("read_dbf() of a .dbc file says so, and the plain-table warning names what the name is", {
  folder <- local_folder()
  error <- expect_error(read_dbf(fixture("LEIVMA16.dbc"), progress = FALSE),
                        class = "quarnelo_input_error")
  expect_match(conditionMessage(error), "compressed .dbc file")
  expect_match(conditionMessage(error), "read_dbc()", fixed = TRUE)
  plain <- decompressed("LTANSE16.dbc", folder)
  upper <- file.path(folder, "PLAIN.DBF")
  file.copy(plain, upper)
  warning <- expect_warning(dbc2dbf(upper, file.path(folder, "copy.dbf"), progress = FALSE),
                            class = "quarnelo_plain_dbf_warning")
  expect_no_match(conditionMessage(warning), ".dbc name", fixed = TRUE)
  named <- file.path(folder, "plain.dbc")
  file.copy(plain, named)
  warning <- expect_warning(dbc2dbf(named, file.path(folder, "copy2.dbf"), progress = FALSE),
                            class = "quarnelo_plain_dbf_warning")
  expect_match(conditionMessage(warning), ".dbc name", fixed = TRUE)
})

test_that("a folder holding an accented file name is read, whatever the locale", {
  skip_on_os("windows")
  folder <- local_folder()
  copy_to(fixture("LTANSE16.dbc"), folder, "a.dbc")
  copy_to(fixture("LTANSE16.dbc"), folder, utf8_bytes("LTANSE16 c\u00f3pia.dbc"))
  expect_identical(nrow(read_dbc(folder, progress = FALSE)), 4L)
  # In a C locale the name is bytes that are no text of the session.
  withr::with_locale(c(LC_CTYPE = "C"), {
    expect_identical(nrow(read_dbc(folder, progress = FALSE)), 4L)
  })
})

test_that("names and factor levels do not follow the locale", {
  names <- c("MUNIC\u00cdPIO", "1A", "A B", "if", "A", "A", "_x")
  expected <- c("MUNIC\u00cdPIO", "X1A", "A.B", "if.", "A", "A.1", "X_x")
  withr::with_locale(c(LC_CTYPE = "C", LC_COLLATE = "C"), {
    expect_identical(quarnelo:::syntactic_names(names), expected)
  })
  expect_identical(quarnelo:::syntactic_names(names), expected)
  folder <- local_folder()
  fields <- make_fields("T", "C", 3)
  path <- write_table_dbc(folder, "levels.dbc", fields, list(list("b"), list("B"), list("a")))
  for (collate in c("C", "en_US.UTF-8")) {
    data <- suppressWarnings(withr::with_collate(collate, read_dbc(path, as.is = FALSE,
                                                                   progress = FALSE)))
    expect_identical(levels(data$T), c("B", "a", "b"))
  }
})

test_that("a folder holding names in UTF-8 and in Latin-1 bytes is read whole, in any locale", {
  skip_on_os(c("windows", "mac"))
  folder <- local_folder()
  out <- local_folder()
  copy_to(fixture("LTANSE16.dbc"), folder, "a.dbc")
  copy_to(fixture("LTANSE16.dbc"), folder, utf8_bytes("LTANSE16 c\u00f3pia.dbc"))
  # The Latin-1 bytes of "LEIVMA16 cópia.dbc": no valid UTF-8, so in a UTF-8
  # locale list.files() gives a name that matches no pattern but by bytes.
  latin1 <- rawToChar(c(charToRaw("LTANSE16 c"), as.raw(0xf3), charToRaw("pia.dbc")))
  file.copy(fixture("LTANSE16.dbc"), paste0(folder, "/", latin1))
  script <- file.path(out, "read.R")
  writeLines(c(
    "args <- commandArgs(TRUE)",
    "withCallingHandlers({",
    "  rows <- nrow(quarnelo::read_dbc(args[1], progress = FALSE))",
    "  written <- quarnelo::dbc2dbf(args[1], args[2], progress = FALSE)",
    "  cat('ROWS', rows, 'WRITTEN', sum(file.exists(written)), '\\n')",
    "}, warning = function(w) cat('WARNING', conditionMessage(w), '\\n'))"
  ), script)
  utf8 <- if (isTRUE(l10n_info()[["UTF-8"]])) Sys.getlocale("LC_CTYPE") else "C.UTF-8"
  # The locale is the process's from its start, as R takes it at startup.
  for (locale in c(utf8, "C")) {
    target <- file.path(out, locale)
    dir.create(target)
    result <- system2(file.path(R.home("bin"), "Rscript"),
                      c("--vanilla", shQuote(script), shQuote(folder), shQuote(target)),
                      stdout = TRUE, stderr = TRUE,
                      env = c(paste0("LC_ALL=", locale),
                              paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
    expect_identical(result, "ROWS 6 WRITTEN 3 ", info = locale)
  }
  expect_identical(nrow(read_dbc(folder, progress = FALSE)), 6L)
})
