test_that("catalogue, download and reading compose, in binary mode, and a second run is cached", {
  local_quick_network()
  server <- start_publisher()
  dest <- file.path(withr::local_tempdir(), "data")
  # As dbc_catalog(...) |> dbc_download(dest) |> read_dbc() (R 4.1).
  got <- dbc_download(dbc_catalog("SIH", "RD", uf = "AC", year = 2023, base_url = server$ftp),
                      dest, workers = 3)
  expect_equal(nrow(got), 12L)
  expect_equal(got$status, rep("downloaded", 12))
  expect_equal(got$path, file.path(dest, sprintf("RDAC23%02d.dbc", 1:12)))
  expect_equal(got$bytes, got$size)
  expect_true(all(is.na(got$message)))
  for (path in got$path) expect_identical(file_bytes(path), fixture_bytes("LEIVMA16.dbc"))
  # Each copy has the server's time, which makes it the server's copy.
  expect_equal(file.mtime(got$path[1]), as.POSIXct("2023-02-01 12:00:00", tz = "UTC"),
               ignore_attr = TRUE)
  one <- read_dbc(test_path("fixtures", "real", "LEIVMA16.dbc"))
  expect_equal(nrow(read_dbc(got)), 12L * nrow(one))
  expect_equal(read_dbc(got$path[1]), one)
  transfers <- retrievals(server)
  expect_equal(sort(transfers$file), sort(basename(got$path)))
  expect_equal(unique(transfers$type), "i")
  expect_equal(list.files(file.path(dest, ".quarnelo-partial")), character())

  again <- dbc_download(got[, 1:10], dest)
  expect_equal(again$status, rep("cached", 12))
  expect_equal(again$bytes, rep(0, 12))
  expect_equal(nrow(retrievals(server)), 12L)
})

test_that("a transfer cut short or stalled is taken up where it ended", {
  local_quick_network(timeout = 2)
  server <- start_publisher("--drop", "RDAC2301.dbc:20000", "--stall", "RDAC2302.dbc:0",
                            "--drop", "LEIVMA16.dbc:30000")
  dest <- withr::local_tempdir()
  urls <- paste0(server$ftp, "SIHSUS/200801_/Dados/", c("RDAC2301.dbc", "RDAC2302.dbc"))
  got <- dbc_download(urls, dest)
  expect_equal(got$status, c("downloaded", "downloaded"))
  for (path in got$path) expect_identical(file_bytes(path), fixture_bytes("LEIVMA16.dbc"))
  transfers <- retrievals(server)
  expect_equal(transfers$rest[transfers$file == "RDAC2301.dbc"], c(0, 20000))
  expect_equal(length(transfers$rest[transfers$file == "RDAC2302.dbc"]), 2L)
  expect_equal(unique(transfers$type), "i")

  # Over HTTP, with a Range request.
  # With a progress bar in bytes, drawn to its end.
  withr::local_options(cli.progress_show_after = 0)
  web <- suppressMessages(dbc_download(paste0(server$http, "SINAN/DADOS/FINAIS/LEIVMA16.dbc"),
                                       dest, overwrite = TRUE, progress = TRUE))
  expect_equal(web$status, "downloaded")
  expect_identical(file_bytes(web$path), fixture_bytes("LEIVMA16.dbc"))
  expect_equal(grep("^http GET /SINAN/DADOS/FINAIS/LEIVMA16.dbc", server_log(server), value = TRUE),
               c("http GET /SINAN/DADOS/FINAIS/LEIVMA16.dbc range=",
                 "http GET /SINAN/DADOS/FINAIS/LEIVMA16.dbc range=bytes=30000-"))
})

test_that("a partial file left by an earlier run is resumed by the next", {
  local_quick_network()
  server <- start_publisher("--drop", "DOAC2019.dbc:100000")
  dest <- withr::local_tempdir()
  files <- dbc_catalog("SIM", "DO", uf = "AC", base_url = server$ftp)
  withr::with_options(list(quarnelo.tries = 1), {
    error <- expect_error(dbc_download(files, dest), class = "quarnelo_network_error")
  })
  expect_match(conditionMessage(error), "the connection was broken off")
  expect_false(file.exists(file.path(dest, "DOAC2019.dbc")))
  partials <- list.files(file.path(dest, ".quarnelo-partial"), full.names = TRUE)
  expect_equal(file.size(partials), 100000)
  expect_match(basename(partials), "^DOAC2019\\.dbc\\.[0-9a-f]{16}-[0-9a-f]{16}\\.part$")
  got <- dbc_download(files, dest)
  expect_equal(got$bytes, file.size(test_path("fixtures", "real", "DOAC2019.dbc")) - 100000)
  expect_identical(file_bytes(got$path), fixture_bytes("DOAC2019.dbc"))
  expect_equal(retrievals(server)$rest, c(0, 100000))
  expect_equal(list.files(file.path(dest, ".quarnelo-partial")), character())
})

test_that("a file that fails its check is fetched once more, not published, and reported", {
  local_quick_network()
  server <- start_publisher()
  dest <- withr::local_tempdir()
  url <- paste0(server$ftp, "SIHSUS/200801_/Dados/RDRJ2301.dbc")
  error <- expect_error(dbc_download(url, dest), class = "quarnelo_damaged_error")
  expect_s3_class(error, "quarnelo_download_error")
  expect_match(conditionMessage(error), paste0(
    "RDRJ2301.dbc' was fetched twice and is damaged: its stored CRC-32 is [0-9a-f]{8} but the ",
    "table it holds has [0-9a-f]{8} both times, so it was not kept; the file on the server is ",
    "probably damaged"))
  # A download words its own advice: not the readers' one of a new download.
  expect_no_match(conditionMessage(error), "download it again|download.file")
  expect_equal(error$result$status, "failed")
  expect_false(file.exists(file.path(dest, "RDRJ2301.dbc")))
  expect_equal(list.files(file.path(dest, ".quarnelo-partial")), character())
  expect_equal(sum(retrievals(server)$file == "RDRJ2301.dbc"), 2L)
  page <- expect_error(dbc_download(paste0(server$ftp, "SINASC/PRELIM/DNRES/DNMG2023.dbc"), dest),
                       class = "quarnelo_damaged_error")
  expect_match(conditionMessage(page), paste0(
    "is an HTML page, not a .dbc or .dbf file both times, so it was not kept; a web site sends ",
    "such a page in place of a file it cannot serve."), fixed = TRUE)
  expect_equal(list.files(dest), character())
})

test_that("failures of some files are one batch error after the others are done", {
  local_quick_network()
  server <- start_publisher()
  dest <- withr::local_tempdir()
  files <- dbc_catalog("SIH", "RD", month = 1, base_url = server$ftp)  # AC, RJ (damaged), SP
  missing_url <- paste0(server$ftp, "SIM/CID10/DORES/DOXX2019.dbc")
  files <- rbind(files, transform(files[1, ], file = "DOXX2019.dbc", url = missing_url))
  error <- expect_error(dbc_download(files, dest, workers = 2), class = "quarnelo_batch_error")
  expect_match(conditionMessage(error), "2 of 4 files could not be downloaded")
  expect_equal(error$failures$input, c(files$url[2], missing_url))
  expect_s3_class(error$conditions[[2]], "quarnelo_missing_error")
  expect_equal(error$result$status, c("downloaded", "failed", "downloaded", "failed"))
  expect_true(all(file.exists(error$result$path[c(1, 3)])))
  # A missing file is asked for once: no tries again.
  expect_equal(sum(grepl("SIZE DOXX2019.dbc", server_log(server), fixed = TRUE)), 1L)
  web <- expect_error(dbc_download(paste0(server$http, "nothere.dbc"), dest),
                      class = "quarnelo_missing_error")
  expect_match(conditionMessage(web), "HTTP 404")
})

test_that("a file changed on the server is replaced only with overwrite, once it is checked", {
  local_quick_network()
  server <- start_publisher()
  dest <- withr::local_tempdir()
  url <- paste0(server$ftp, "SIM/CID10/DORES/DOSE2019.dbc")
  expect_equal(dbc_download(url, dest)$status, "downloaded")
  served <- file.path(server$root, "SIM", "CID10", "DORES", "DOSE2019.dbc")
  file.copy(test_path("fixtures", "real", "LEIVAC15.dbc"), served, overwrite = TRUE)
  Sys.setFileTime(served, as.POSIXct("2024-05-01 12:00:00", tz = "UTC"))
  error <- expect_error(dbc_download(url, dest), class = "quarnelo_output_error")
  expect_match(conditionMessage(error), "differs from the file on the server")
  expect_identical(file_bytes(file.path(dest, "DOSE2019.dbc")), fixture_bytes("LTANSE16.dbc"))
  got <- dbc_download(url, dest, overwrite = TRUE)
  expect_equal(got$status, "downloaded")
  expect_identical(file_bytes(got$path), fixture_bytes("LEIVAC15.dbc"))
  # The same size, changed later on the server, is fetched again too.
  Sys.setFileTime(served, as.POSIXct("2025-05-01 12:00:00", tz = "UTC"))
  expect_equal(dbc_download(url, dest, overwrite = TRUE)$status, "downloaded")
  expect_equal(dbc_download(url, dest)$status, "cached")
})

test_that("a damaged file in the destination is not taken for the server's", {
  local_quick_network()
  server <- start_publisher()
  dest <- withr::local_tempdir()
  files <- dbc_catalog("SINAN", "LTAN", base_url = server$ftp)
  bytes <- fixture_bytes("LTANSE16.dbc")
  bytes[length(bytes) - 50] <- xor(bytes[length(bytes) - 50], as.raw(1))
  writeBin(bytes, file.path(dest, "LTANSE16.dbc"))
  expect_error(dbc_download(files, dest), class = "quarnelo_output_error",
               regexp = "already exists in the destination, but is damaged")
  expect_equal(dbc_download(files, dest, overwrite = TRUE)$status, "downloaded")
  expect_identical(file_bytes(file.path(dest, "LTANSE16.dbc")), fixture_bytes("LTANSE16.dbc"))
})

test_that("arguments are checked before anything is fetched", {
  expect_error(dbc_download(42, tempdir()), class = "quarnelo_argument_error")
  expect_error(dbc_download(data.frame(x = 1), tempdir()), class = "quarnelo_argument_error")
  expect_error(dbc_download("ftp://127.0.0.1:1/a/", tempdir()), class = "quarnelo_argument_error",
               regexp = "folders")
  expect_error(dbc_download("ftp://127.0.0.1:1/a.dbc", tempdir(), workers = 0),
               class = "quarnelo_argument_error")
  expect_error(dbc_download("file:///etc/passwd", withr::local_tempdir()),
               class = "quarnelo_argument_error", regexp = "ftp://")
})

test_that("an interrupt leaves only a partial file, which the next call resumes", {
  local_quick_network(timeout = 60)
  server <- start_publisher("--stall", "DOAC2019.dbc:100000")
  dest <- withr::local_tempdir()
  files <- dbc_catalog("SIM", "DO", uf = "AC", base_url = server$ftp)
  # R stops a computation over its time limit where it would stop at Ctrl-C.
  stopped <- tryCatch({
    setTimeLimit(elapsed = 2, transient = TRUE)
    dbc_download(files, dest)
  }, error = function(e) e)
  setTimeLimit()
  expect_match(conditionMessage(stopped), "time limit")
  expect_equal(list.files(dest, all.files = TRUE, no.. = TRUE), ".quarnelo-partial")
  # The transfer had begun, unless the machine was too slow to begin it in
  # two seconds: then there is nothing to resume.
  partial <- list.files(file.path(dest, ".quarnelo-partial"), full.names = TRUE)
  expect_lte(length(partial), 1L)
  held <- if (length(partial) == 1L) file.size(partial) else 0
  expect_lte(held, 100000)
  if (held > 0) {
    expect_identical(file_bytes(partial), fixture_bytes("DOAC2019.dbc")[seq_len(held)])
  }
  got <- dbc_download(files, dest)
  expect_equal(got$status, "downloaded")
  expect_identical(file_bytes(got$path), fixture_bytes("DOAC2019.dbc"))
  expect_equal(got$bytes, length(fixture_bytes("DOAC2019.dbc")) - held)
  expect_equal(utils::tail(retrievals(server)$rest, 1L), held)
})
