test_that("the real files convert to their header and records, with a matching check value", {
  folder <- local_folder()
  for (i in seq_len(nrow(real_files))) {
    case <- real_files[i, ]
    input <- read_bytes(fixture(case$file))
    out <- file.path(folder, paste0(i, ".dbf"))
    expect_invisible(dbc2dbf(fixture(case$file), out))
    dbf <- read_bytes(out)
    table_size <- case$header_size + case$records * case$record_length
    expect_true(length(dbf) %in% c(table_size, table_size + 1), info = case$file)
    expect_identical(dbf[seq_len(case$header_size)], input[seq_len(case$header_size)])
    expect_identical(crc_bytes(dbf), input[case$header_size + 1:4], info = case$file)
    expect_identical(nrow(foreign::read.dbf(out)), as.integer(case$records))
  }
})

test_that("the default output replaces the extension, in any case, by .dbf", {
  folder <- local_folder()
  dir.create(file.path(folder, "v1.2"))
  cases <- data.frame(
    input = c("A.dbc", "B.DBC", "c.DbC", "noext", "v1.2/d.dbc", "e.f.dbc"),
    output = c("A.dbf", "B.dbf", "c.dbf", "noext.dbf", "v1.2/d.dbf", "e.f.dbf")
  )
  inputs <- file.path(folder, cases$input)
  for (input in inputs) file.copy(fixture("LTANSE16.dbc"), input)
  expect_identical(dbc2dbf(inputs), file.path(folder, cases$output))
  expect_true(all(file.exists(file.path(folder, cases$output))))
})

test_that("paths are expanded", {
  missing <- "~/quarnelo-no-such-file.dbc"
  expect_error(dbc2dbf(missing), path.expand(missing), fixed = TRUE,
               class = "quarnelo_input_error")
})

test_that("an existing output is replaced only with overwrite = TRUE", {
  folder <- local_folder()
  out <- file.path(folder, "out.dbf")
  writeLines("keep me", out)
  expect_error(dbc2dbf(fixture("LTANSE16.dbc"), out), "already exists.*overwrite = TRUE",
               class = "quarnelo_output_error")
  expect_identical(readLines(out), "keep me")

  dbc2dbf(fixture("LTANSE16.dbc"), out, overwrite = TRUE)
  fresh <- dbc2dbf(fixture("LTANSE16.dbc"), file.path(folder, "fresh.dbf"))
  expect_identical(read_bytes(out), read_bytes(fresh))
  expect_identical(entries(folder), c("fresh.dbf", "out.dbf"))
})

test_that("an output that names the input is refused and the input kept", {
  folder <- local_folder()
  input <- copy_to(fixture("LTANSE16.dbc"), folder, "same.dbc")
  original <- read_bytes(input)
  spellings <- c(input, file.path(folder, ".", "same.dbc"))
  if (.Platform$OS.type == "unix") {
    file.symlink(input, file.path(folder, "link.dbf"))
    spellings <- c(spellings, file.path(folder, "link.dbf"))
  }
  for (output in spellings) {
    for (overwrite in c(FALSE, TRUE)) {
      expect_error(dbc2dbf(input, output, overwrite = overwrite), "is the input file itself",
                   class = "quarnelo_output_error")
    }
    expect_identical(read_bytes(input), original)
  }
})

test_that("a missing input or a folder is an input error that names it", {
  folder <- local_folder()
  for (input in c(file.path(folder, "absent.dbc"), folder)) {
    expect_error(dbc2dbf(input, file.path(folder, "out.dbf")), input, fixed = TRUE,
                 class = "quarnelo_input_error")
  }
  expect_identical(entries(folder), character())
})

# Files derived from LTANSE16.dbc that the native converter rejects, each with
# its status and fixed text.
broken_files <- function(folder) {
  good <- read_bytes(fixture("LTANSE16.dbc"))
  h <- header_size_of(good)
  zero_size <- good
  zero_size[9:10] <- as.raw(0)
  bad_mode <- good
  bad_mode[h + 5] <- as.raw(7)
  big_header <- good
  big_header[9:10] <- as.raw(c(0xFF, 0x7F))
  stream_half <- (length(good) - h - 4) %/% 2
  cases <- list(
    list(name = "truncated.dbc", bytes = good[seq_len(h + 4 + stream_half)],
         status = 8, text = "blast decompression failed"),
    list(name = "header-only.dbc", bytes = good[seq_len(h)],
         status = 8, text = "blast decompression failed"),
    list(name = "bad-mode.dbc", bytes = bad_mode,
         status = 8, text = "blast decompression failed"),
    list(name = "tiny.dbc", bytes = good[1:5],
         status = 3, text = "failed to read header size from .dbc file (file too small)"),
    list(name = "zero-size.dbc", bytes = zero_size,
         status = 4, text = "invalid DBF header size in .dbc file"),
    list(name = "big-header.dbc", bytes = big_header,
         status = 5, text = "failed to read DBF header from .dbc file")
  )
  for (case in cases) writeBin(case$bytes, file.path(folder, case$name))
  cases
}

test_that("native failures are conversion errors with the fixed text and the file", {
  folder <- local_folder()
  for (case in broken_files(folder)) {
    input <- file.path(folder, case$name)
    out <- file.path(folder, "out.dbf")
    error <- expect_error(dbc2dbf(input, out), class = "quarnelo_conversion_error")
    expect_s3_class(error, c("quarnelo_error", "error", "condition"))
    expect_identical(error$status, as.integer(case$status))
    expect_match(conditionMessage(error), case$text, fixed = TRUE)
    expect_match(conditionMessage(error), input, fixed = TRUE)
    if (case$status == 8) {
      expect_match(conditionMessage(error), "damaged or incomplete")
      expect_match(conditionMessage(error), "download.file() on Windows", fixed = TRUE)
      expect_match(conditionMessage(error), "mode = \"wb\"", fixed = TRUE)
    }
    # Nothing is left behind: no partial output and no temporary file.
    expect_false(file.exists(out))
    expect_false(any(grepl("^quarnelo-", entries(folder))))
  }
})

test_that("a failed conversion leaves an existing output as it was", {
  folder <- local_folder()
  cases <- broken_files(folder)
  out <- file.path(folder, "out.dbf")
  writeLines("previous table", out)
  for (case in cases) {
    expect_error(dbc2dbf(file.path(folder, case$name), out, overwrite = TRUE),
                 class = "quarnelo_conversion_error")
    expect_identical(readLines(out), "previous table")
  }
})

test_that("an output folder that cannot be written is a conversion error naming the output", {
  folder <- local_folder()
  out <- file.path(folder, "no-such-folder", "out.dbf")
  error <- expect_error(dbc2dbf(fixture("LTANSE16.dbc"), out),
                        class = "quarnelo_conversion_error")
  expect_identical(error$status, 2L)
  expect_match(conditionMessage(error), "cannot open output .dbf file", fixed = TRUE)
  expect_match(conditionMessage(error), out, fixed = TRUE)
})

test_that("many files: the good ones are converted and one error lists the failures", {
  folder <- local_folder()
  cases <- broken_files(folder)
  inputs <- c(
    copy_to(fixture("LTANSE16.dbc"), folder, "one.dbc"),
    file.path(folder, cases[[1]]$name),
    file.path(folder, "absent.dbc"),
    copy_to(fixture("LEIVAC15.dbc"), folder, "two.dbc")
  )
  outputs <- sub("\\.dbc$", ".dbf", inputs)
  error <- expect_error(dbc2dbf(inputs), class = "quarnelo_batch_error")
  expect_s3_class(error, "quarnelo_error")
  expect_identical(error$failures$input, inputs[2:3])
  expect_match(conditionMessage(error), "2 of 4 files")
  expect_match(conditionMessage(error),
               paste0(inputs[2], ": .*blast decompression failed"))
  expect_match(conditionMessage(error), paste0(inputs[3], ": .*does not exist"))
  expect_false(grepl(inputs[1], conditionMessage(error), fixed = TRUE))
  expect_s3_class(error$conditions[[1]], "quarnelo_conversion_error")
  expect_s3_class(error$conditions[[2]], "quarnelo_input_error")
  expect_identical(file.exists(outputs), c(TRUE, FALSE, FALSE, TRUE))
  expect_identical(read_bytes(outputs[1]), read_bytes(decompressed("LTANSE16.dbc", local_folder())))
})

test_that("a plain DBF table under a .dbc name is copied with a warning", {
  folder <- local_folder()
  dbf <- read_bytes(decompressed("LTANSE16.dbc", folder))
  # With its end-of-file byte and without it, as both occur.
  variants <- list(with_end = dbf, without_end = dbf[-length(dbf)])
  expect_identical(dbf[length(dbf)], as.raw(0x1A))
  for (name in names(variants)) {
    input <- file.path(folder, paste0(name, ".dbc"))
    writeBin(variants[[name]], input)
    expect_warning(out <- dbc2dbf(input), "not compressed",
                   class = "quarnelo_plain_dbf_warning")
    expect_identical(read_bytes(out), variants[[name]])
  }
})

test_that("bad arguments are refused", {
  input <- fixture("LTANSE16.dbc")
  calls <- list(
    quote(dbc2dbf(character())),
    quote(dbc2dbf(NA_character_)),
    quote(dbc2dbf(c(input, input), "one.dbf")),
    quote(dbc2dbf(c(input, input), c("same.dbf", "same.dbf"))),
    quote(dbc2dbf(input, "x.dbf", overwrite = NA)),
    quote(dbc2dbf(input, "x.dbf", verify = "yes"))
  )
  for (call in calls) {
    expect_error(eval(call), class = "quarnelo_argument_error")
  }
  expect_false(file.exists("one.dbf") || file.exists("same.dbf") || file.exists("x.dbf"))
})
