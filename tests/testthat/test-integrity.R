# Damaged, incomplete and foreign files, as downloads leave them: each is an
# error of its own class that names the file and gives the likely cause, from
# read_dbc() and from dbc2dbf() alike, and no output is left.

# Ways to read a file: both report the same problems.
readers <- list(
  read_dbc = function(path, folder, ...) read_dbc(path, progress = FALSE, ...),
  dbc2dbf = function(path, folder, ...) {
    dbc2dbf(path, file.path(folder, "out.dbf"), progress = FALSE, ...)
  }
)

expect_refused <- function(path, class, pattern, folder, ...) {
  for (reader in names(readers)) {
    error <- expect_error(readers[[reader]](path, folder, ...), class = class, info = reader)
    expect_s3_class(error, "quarnelo_error")
    expect_match(conditionMessage(error), path, fixed = TRUE, info = reader)
    expect_match(conditionMessage(error), pattern, info = reader)
    expect_false(file.exists(file.path(folder, "out.dbf")))
    expect_identical(stale_scratch(folder), character())
  }
}

test_that("a table that does not match its check value is a checksum error showing both values", {
  folder <- local_folder()
  good <- read_bytes(fixture("LEIVMA16.dbc"))
  h <- header_size_of(good)
  changed <- good
  changed[h + 1:4] <- as.raw(c(0x01, 0x02, 0x03, 0x04))
  path <- write_bytes(changed, file.path(folder, "changed.dbc"))
  truth <- crc32_hex(read_bytes(decompressed("LEIVMA16.dbc", folder)))
  expect_refused(path, "quarnelo_checksum_error", paste0("04030201.*", truth), folder)
  # verify = FALSE accepts the table, and a stored 0 means no check value.
  expect_identical(nrow(read_dbc(path, verify = FALSE, progress = FALSE)), 1031L)
  changed[h + 1:4] <- as.raw(0)
  zeroed <- write_bytes(changed, file.path(folder, "zeroed.dbc"))
  expect_identical(nrow(read_dbc(zeroed, progress = FALSE)), 1031L)
})

test_that("a download cut short is an incomplete table, told apart from damaged data", {
  folder <- local_folder()
  good <- read_bytes(fixture("DOAC2019.dbc"))
  h <- header_size_of(good)
  cases <- list(
    list(bytes = good[seq_len(length(good) %/% 2)], class = "quarnelo_incomplete_error",
         pattern = "promises 4,098 records"),
    list(bytes = good[seq_len(h + 2)], class = "quarnelo_incomplete_error",
         pattern = "is incomplete"),
    list(bytes = replace(good, h + 5, as.raw(7)), class = "quarnelo_damaged_error",
         pattern = "damaged")
  )
  for (case in cases) {
    path <- write_bytes(case$bytes, file.path(folder, "case.dbc"))
    expect_refused(path, case$class, case$pattern, folder)
    expect_refused(path, case$class, "download.file\\(\\), use mode = \"wb\"", folder)
  }
})

test_that("a table whose stream ends early is refused whatever verify says", {
  folder <- local_folder()
  fields <- make_fields("A", "C", 10)
  records <- rep(list(list("abcdefghij")), 50)
  dbf <- dbf_bytes(fields, records)
  h <- header_size_of(dbf)
  # A sound stream that holds only 20 of the 50 records, with check values
  # that match the short table and that mean none.
  short <- dbf[seq_len(h + 20 * 11)]
  for (crc in list(crc_bytes(short), raw(4))) {
    path <- write_bytes(c(short[seq_len(h)], crc, implode_literals(short[-seq_len(h)])),
                        file.path(folder, "short.dbc"))
    for (verify in c(TRUE, FALSE)) {
      expect_refused(path, "quarnelo_incomplete_error", "promises 50 records, the file holds 20",
                     folder, verify = verify)
    }
  }
})

test_that("a table that decodes to more than its header declares is stopped, not decoded", {
  folder <- local_folder()
  dbf <- read_bytes(decompressed("LTANSE16.dbc", folder))
  h <- header_size_of(dbf)
  # The header declares 2 records; the stream repeats its last byte about
  # 10 MB long: 20,000 matches of 518 bytes at distance 1, which the decoder
  # is stopped in before it gets far.
  path <- write_bytes(c(dbf[seq_len(h)], crc_bytes(dbf), implode_literals(dbf[-seq_len(h)], 20000)),
                      file.path(folder, "long.dbc"))
  expect_refused(path, "quarnelo_damaged_error", "more than the 2,518 bytes its header declares",
                 folder)
})

test_that("files that are no table at all are refused as what they are", {
  folder <- local_folder()
  good <- read_bytes(fixture("LTANSE16.dbc"))
  set.seed(7)
  cases <- list(
    list(bytes = charToRaw("<!DOCTYPE html><html><body>Service unavailable</body></html>"),
         pattern = "an HTML page"),
    list(bytes = c(as.raw(c(0x50, 0x4B, 0x03, 0x04)), as.raw(sample(0:255, 300, TRUE))),
         pattern = "a ZIP archive"),
    list(bytes = as.raw(sample(0:255, 5000, TRUE)), pattern = "no DBF header"),
    list(bytes = good[1:20], pattern = "no DBF header"),
    list(bytes = raw(0), pattern = "an empty file")
  )
  for (size in c(1, 10, 32)) {
    bytes <- good
    bytes[9:10] <- as.raw(c(size, 0))
    cases[[length(cases) + 1L]] <- list(bytes = bytes, pattern = "header size")
  }
  for (case in cases) {
    path <- write_bytes(case$bytes, file.path(folder, "case.dbc"))
    expect_refused(path, "quarnelo_header_error", case$pattern, folder)
    expect_error(dbc_info(path), case$pattern, class = "quarnelo_header_error")
  }
})

test_that("unreadable, special and missing inputs are input errors, and a batch goes on", {
  folder <- local_folder()
  good <- copy_to(fixture("LTANSE16.dbc"), folder, "good.dbc")
  inputs <- c(file.path(folder, "absent.dbc"), good)
  reasons <- "does not exist"
  if (.Platform$OS.type == "unix" && !is_root()) {
    locked <- copy_to(fixture("LTANSE16.dbc"), folder, "locked.dbc")
    Sys.chmod(locked, "000")
    inputs <- c(locked, inputs)
    reasons <- c("cannot be read: permission denied", reasons)
  }
  if (.Platform$OS.type == "unix" && nzchar(Sys.which("mkfifo"))) {
    fifo <- file.path(folder, "pipe.dbc")
    system2("mkfifo", fifo)
    inputs <- c(fifo, inputs)
    reasons <- c("is not a regular file", reasons)
  }
  out <- file.path(local_folder(), "out")
  dir.create(out)
  error <- expect_error(dbc2dbf(inputs, out, progress = FALSE), class = "quarnelo_batch_error")
  for (i in seq_along(reasons)) {
    expect_s3_class(error$conditions[[i]], "quarnelo_input_error")
    expect_match(conditionMessage(error$conditions[[i]]), reasons[i], fixed = TRUE)
  }
  expect_identical(list.files(out), "good.dbf")
  for (input in inputs[seq_along(reasons)]) {
    expect_error(dbc_info(input), class = "quarnelo_input_error")
  }
  # A folder is a catalogue of its files, in which those that cannot be read
  # are rows of NA.
  if (length(reasons) > 1L) {
    expect_warning(info <- dbc_info(folder), class = "quarnelo_info_warning")
    expect_identical(is.na(info$records), basename(info$file) != "good.dbc")
  }
})
