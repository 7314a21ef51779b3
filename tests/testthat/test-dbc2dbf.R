test_that("the real files convert to their header and records, with a matching check value", {
  folder <- local_folder()
  for (i in seq_len(nrow(real_files))) {
    case <- real_files[i, ]
    input <- read_bytes(fixture(case$file))
    out <- file.path(folder, paste0(i, ".dbf"))
    expect_invisible(dbc2dbf(fixture(case$file), out, progress = FALSE))
    dbf <- read_bytes(out)
    table_size <- case$header_size + case$records * case$record_length
    expect_true(length(dbf) %in% c(table_size, table_size + 1), info = case$file)
    expect_identical(dbf[seq_len(case$header_size)], input[seq_len(case$header_size)])
    expect_identical(crc_bytes(dbf), input[case$header_size + 1:4], info = case$file)
  }
})

test_that("outputs are named after the inputs, or put in an output folder", {
  folder <- local_folder()
  dir.create(file.path(folder, "v1.2"))
  cases <- data.frame(
    input = c("A.dbc", "B.DBC", "c.DbC", "noext", "v1.2/d.dbc", "e.f.dbc"),
    output = c("A.dbf", "B.dbf", "c.dbf", "noext.dbf", "v1.2/d.dbf", "e.f.dbf")
  )
  inputs <- file.path(folder, cases$input)
  for (input in inputs) file.copy(fixture("LTANSE16.dbc"), input)
  expect_identical(dbc2dbf(inputs, progress = FALSE), file.path(folder, cases$output))
  expect_true(all(file.exists(file.path(folder, cases$output))))

  out <- file.path(folder, "out")
  dir.create(out)
  expect_identical(dbc2dbf(inputs[1:3], out, progress = FALSE),
                   file.path(out, c("A.dbf", "B.dbf", "c.dbf")))
})

test_that("a folder as input stands for its .dbc files, in the order of their names", {
  folder <- local_folder()
  for (name in c("b.dbc", "A.DBC", "c.txt")) copy_to(fixture("LTANSE16.dbc"), folder, name)
  dir.create(file.path(folder, "sub.dbc"))
  out <- local_folder()
  expect_identical(basename(dbc2dbf(folder, out, progress = FALSE)), c("A.dbf", "b.dbf"))
})

test_that("an existing output is replaced only with overwrite = TRUE, keeping its permissions", {
  folder <- local_folder()
  out <- file.path(folder, "out.dbf")
  writeLines("keep me", out)
  expect_error(dbc2dbf(fixture("LTANSE16.dbc"), out), "already exists.*overwrite = TRUE",
               class = "quarnelo_output_error")
  expect_identical(readLines(out), "keep me")
  fresh <- dbc2dbf(fixture("LTANSE16.dbc"), file.path(folder, "fresh.dbf"), progress = FALSE)
  for (mode in c("600", "444", "640")) {
    Sys.chmod(out, mode)
    dbc2dbf(fixture("LTANSE16.dbc"), out, overwrite = TRUE, progress = FALSE)
    expect_identical(read_bytes(out), read_bytes(fresh))
    if (.Platform$OS.type == "unix") expect_identical(format(file.mode(out)), mode)
  }
  expect_identical(entries(folder), c("fresh.dbf", "out.dbf"))
})

test_that("an output that is an input of the call, under any name, is refused before anything is written", {
  folder <- local_folder()
  a <- copy_to(fixture("LTANSE16.dbc"), folder, "a.dbc")
  b <- copy_to(fixture("LEIVAC15.dbc"), folder, "b.dbc")
  originals <- list(read_bytes(a), read_bytes(b))
  # Names that lead to the same files: another spelling, links, and the
  # other case of the name as a case-insensitive volume would give it.
  spellings <- c(a, file.path(folder, ".", "a.dbc"))
  if (.Platform$OS.type == "unix") {
    file.symlink(a, file.path(folder, "link.dbf"))
    file.link(a, file.path(folder, "A.DBC"))
    spellings <- c(spellings, file.path(folder, "link.dbf"), file.path(folder, "A.DBC"))
  }
  for (output in spellings) {
    for (overwrite in c(FALSE, TRUE)) {
      expect_error(dbc2dbf(a, output, overwrite = overwrite), "is the input file itself",
                   class = "quarnelo_output_error")
    }
  }
  error <- expect_error(
    dbc2dbf(c(a, b), c(b, file.path(folder, "x.dbf")), overwrite = TRUE, progress = FALSE),
    class = "quarnelo_batch_error"
  )
  expect_s3_class(error$conditions[[1]], "quarnelo_output_error")
  expect_match(conditionMessage(error$conditions[[1]]), "another input of this call")
  expect_identical(list(read_bytes(a), read_bytes(b)), originals)
  expect_true(file.exists(file.path(folder, "x.dbf")))
})

test_that("a planted symbolic link cannot redirect an output", {
  skip_on_os("windows")
  folder <- local_folder()
  victim <- file.path(local_folder(), "victim.txt")
  writeLines("precious", victim)
  # Another user of a shared folder plants links where outputs or scratch
  # files might go.
  out <- file.path(folder, "out.dbf")
  file.symlink(victim, out)
  for (name in c("quarnelo-scratch-", "quarnelo-", "out.dbf.tmp")) {
    file.symlink(victim, file.path(folder, paste0(name, "planted")))
  }
  expect_error(dbc2dbf(fixture("LTANSE16.dbc"), out), class = "quarnelo_output_error")
  dbc2dbf(fixture("LTANSE16.dbc"), out, overwrite = TRUE, progress = FALSE)
  expect_identical(readLines(victim), "precious")
  expect_false(nzchar(Sys.readlink(out)))
  expect_identical(read_bytes(out), read_bytes(decompressed("LTANSE16.dbc", local_folder())))
})

test_that("two processes writing one output: one wins, the other is refused, nothing is lost", {
  skip_on_os("windows")
  folder <- local_folder()
  big <- copy_to(fixture("DNAC2005.DBC"), folder, "big.dbc")
  small <- copy_to(fixture("LTANSE16.dbc"), folder, "small.dbc")
  out <- file.path(folder, "out.dbf")
  jobs <- lapply(c(big, small), function(input) {
    parallel::mcparallel(tryCatch({
      dbc2dbf(input, out, progress = FALSE)
      "converted"
    }, quarnelo_output_error = function(e) conditionMessage(e)))
  })
  results <- unlist(parallel::mccollect(jobs))
  expect_identical(sum(results == "converted"), 1L)
  expect_match(results[results != "converted"], "already exists")
  winner <- c(big, small)[results == "converted"]
  expect_identical(read_bytes(out),
                   read_bytes(dbc2dbf(winner, file.path(local_folder(), "w.dbf"), progress = FALSE)))
  expect_identical(stale_scratch(folder), character())
})

test_that("an interrupt never publishes: the output is left as it was", {
  skip_on_os("windows")
  folder <- local_folder()
  big <- big_dbc(folder, size = 2)
  out <- file.path(folder, "out.dbf")
  writeLines("previous table", out)
  entered <- FALSE
  convert <- convert_table
  local_binding("convert_table", function(...) {
    entered <<- TRUE
    convert(...)
  })
  # The interrupt arrives during the conversion, in native code: the job
  # stops at its next step and R's interrupt leaves the native call once
  # the scratch folder is gone, before anything is put in place.
  result <- interrupted_after(0.03, dbc2dbf(big, out, overwrite = TRUE, verify = FALSE,
                                            progress = FALSE))
  expect_identical(result, "interrupted")
  expect_true(entered)
  expect_identical(readLines(out), "previous table")
  expect_identical(entries(folder), c("big.dbc", "out.dbf"))
})

test_that("a missing or unwritable output folder is an output error", {
  folder <- local_folder()
  out <- file.path(folder, "no-such-folder", "out.dbf")
  expect_error(dbc2dbf(fixture("LTANSE16.dbc"), out), "does not exist",
               class = "quarnelo_output_error")
  if (.Platform$OS.type == "unix" && !is_root()) {
    locked <- file.path(folder, "locked")
    dir.create(locked)
    Sys.chmod(locked, "500")
    expect_error(dbc2dbf(fixture("LTANSE16.dbc"), file.path(locked, "out.dbf")), "not writable",
                 class = "quarnelo_output_error")
  }
})

test_that("many files: the good ones are converted and one error lists the failures", {
  folder <- local_folder()
  good <- read_bytes(fixture("LTANSE16.dbc"))
  inputs <- c(
    copy_to(fixture("LTANSE16.dbc"), folder, "one.dbc"),
    write_bytes(good[seq_len(length(good) - 50)], file.path(folder, "cut.dbc")),
    file.path(folder, "absent.dbc"),
    copy_to(fixture("LEIVAC15.dbc"), folder, "two.dbc")
  )
  outputs <- sub("\\.dbc$", ".dbf", inputs)
  for (workers in c(1, 2)) {
    unlink(outputs)
    error <- expect_error(dbc2dbf(inputs, workers = workers, progress = FALSE),
                          class = "quarnelo_batch_error")
    expect_identical(error$failures$input, inputs[2:3])
    expect_match(conditionMessage(error), "2 of 4 files")
    expect_match(conditionMessage(error), paste0(inputs[2], ": .*is incomplete"))
    expect_match(conditionMessage(error), paste0(inputs[3], ": .*does not exist"))
    expect_s3_class(error$conditions[[1]], "quarnelo_incomplete_error")
    expect_s3_class(error$conditions[[2]], "quarnelo_input_error")
    expect_identical(file.exists(outputs), c(TRUE, FALSE, FALSE, TRUE))
  }
})

test_that("workers convert files in parallel to the same outputs", {
  folder <- local_folder()
  inputs <- vapply(1:6, function(i) {
    copy_to(fixture(real_files$file[(i - 1) %% 5 + 1]), folder, paste0(i, ".dbc"))
  }, "")
  serial <- dbc2dbf(inputs, file.path(local_folder()), progress = FALSE)
  parallel <- dbc2dbf(inputs, file.path(local_folder()), workers = 3, progress = FALSE)
  expect_identical(lapply(parallel, read_bytes), lapply(serial, read_bytes))
})

test_that("a plain DBF table under a .dbc name is copied with a warning", {
  folder <- local_folder()
  dbf <- read_bytes(decompressed("LTANSE16.dbc", folder))
  # With its end-of-file byte and without it, as both occur.
  variants <- list(with_end = dbf, without_end = dbf[-length(dbf)])
  for (name in names(variants)) {
    input <- write_bytes(variants[[name]], file.path(folder, paste0(name, ".dbc")))
    expect_warning(out <- dbc2dbf(input, progress = FALSE), "not compressed",
                   class = "quarnelo_plain_dbf_warning")
    expect_identical(read_bytes(out), variants[[name]])
  }
})

test_that("bad arguments are refused", {
  input <- fixture("LTANSE16.dbc")
  calls <- list(
    quote(dbc2dbf(character())),
    quote(dbc2dbf(NA_character_)),
    quote(dbc2dbf(c(input, input), c("a.dbf", "b.dbf", "c.dbf"))),
    quote(dbc2dbf(c(input, input), c("same.dbf", "same.dbf"))),
    quote(dbc2dbf(input, "x.dbf", overwrite = NA)),
    quote(dbc2dbf(input, "x.dbf", verify = "yes")),
    quote(dbc2dbf(input, "x.dbf", workers = 0)),
    quote(dbc2dbf(input, "x.dbf", progress = NULL))
  )
  for (call in calls) {
    expect_error(eval(call), class = "quarnelo_argument_error")
  }
  expect_false(any(file.exists(c("a.dbf", "same.dbf", "x.dbf"))))
})
