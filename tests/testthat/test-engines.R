# Work spread over R's own engines: a PSOCK cluster on this host and mirai
# daemons started as processes of their own, which dial in as the daemons of
# other hosts would.

# A PSOCK cluster of `n` processes that load this build of the package.
local_cluster <- function(n, env = parent.frame()) {
  cluster <- parallel::makePSOCKcluster(n)
  withr::defer(parallel::stopCluster(cluster), envir = env)
  parallel::clusterCall(cluster, function(paths) invisible(.libPaths(paths)), .libPaths())
  cluster
}

# mirai daemons listening on 127.0.0.1, with `n` daemon processes started
# apart, as on other hosts; waits (a bounded time) until they have dialled in.
local_daemons <- function(n, env = parent.frame()) {
  skip_if_not_installed("mirai")
  mirai::daemons(url = "tcp://127.0.0.1:0")
  withr::defer(mirai::daemons(0), envir = env)
  url <- mirai::status()$daemons
  libraries <- paste(.libPaths(), collapse = .Platform$path.sep)
  rscript <- file.path(R.home("bin"), "Rscript")
  for (i in seq_len(n)) {
    command <- sprintf("R_LIBS=%s %s -e %s > /dev/null 2>&1 & echo $!", shQuote(libraries),
                       shQuote(rscript), shQuote(sprintf("mirai::daemon('%s')", url)))
    pid <- as.integer(system2("sh", c("-c", shQuote(command)), stdout = TRUE))
    withr::defer(tools::pskill(pid), envir = env)
  }
  deadline <- Sys.time() + 60
  while (mirai::info()[["connections"]] < n) {
    if (Sys.time() > deadline) stop("the mirai daemons did not dial in within a minute")
    Sys.sleep(0.05)
  }
  "mirai"
}

# Inputs with one of each outcome: converted, converted with a warning,
# failed.
batch_inputs <- function(folder) {
  good <- c(copy_to(fixture("LEIVMA16.dbc"), folder), copy_to(fixture("DOAC2019.dbc"), folder))
  plain <- dbc2dbf(fixture("LTANSE16.dbc"), file.path(folder, "plain.dbc"), progress = FALSE)
  bad <- write_bytes(read_bytes(fixture("LEIVMA16.dbc"))[1:4000], file.path(folder, "cut.dbc"))
  c(good, plain, bad)
}

expect_engine_batch <- function(workers) {
  folder <- local_folder()
  inputs <- batch_inputs(folder)
  # The work is done by the engine's processes: here it would fail.
  local_binding("convert_to_dbf", function(...) stop("converted by the caller"))
  out <- file.path(local_folder(), "out")
  warned <- list()
  error <- expect_error(withCallingHandlers(
    dbc2dbf(inputs, out, workers = workers, progress = FALSE),
    quarnelo_warning = function(w) {
      warned[[length(warned) + 1L]] <<- w
      invokeRestart("muffleWarning")
    }
  ), class = "quarnelo_batch_error")
  expect_identical(error$failures$input, inputs[4])
  expect_s3_class(error$conditions[[1]], "quarnelo_incomplete_error")
  expect_length(warned, 1)
  expect_s3_class(warned[[1]], "quarnelo_plain_dbf_warning")
  written <- file.path(out, c("LEIVMA16.dbf", "DOAC2019.dbf", "plain.dbf"))
  expect_identical(entries(out), sort(basename(written)))
  for (k in 1:2) {
    expect_identical(read_dbf(written[k], progress = FALSE),
                     read_dbc(inputs[k], progress = FALSE))
  }
  # Relative paths are taken in the caller's working folder.
  withr::with_dir(folder, {
    expect_identical(dbc2dbf("LEIVMA16.dbc", "again.dbf", workers = workers, progress = FALSE),
                     "again.dbf")
  })
  expect_true(file.exists(file.path(folder, "again.dbf")))
  verified <- dbc_verify(inputs, workers = workers, progress = FALSE)
  expect_identical(verified$ok, c(TRUE, TRUE, TRUE, FALSE))
}

test_that("a PSOCK cluster converts whole files, with warnings and failures as at home", {
  cluster <- local_cluster(2)
  expect_engine_batch(cluster)
  # No result is left behind in the cluster.
  expect_identical(parallel::clusterEvalQ(cluster, 42), list(42, 42))
})

test_that("mirai daemons convert whole files, with warnings and failures as at home", {
  workers <- local_daemons(2)
  expect_engine_batch(workers)
})

# Makes each process of the engine send this one an interrupt as it starts
# to write a Parquet file, as Ctrl-C would while the work is under way, and
# go on once the caller has marked the stop (a bounded wait), so that the
# work under way must notice it.
interrupt_caller_on_start <- function(run_everywhere) {
  caller <- Sys.getpid()
  run_everywhere(function(caller) {
    force(caller)
    namespace <- asNamespace("quarnelo")
    original <- get("write_parquet_file", namespace)
    unlockBinding("write_parquet_file", namespace)
    assign("write_parquet_file", function(input, output, ...) {
      tools::pskill(caller, tools::SIGINT)
      marked <- function() {
        controls <- list.files(dirname(output), "^quarnelo-scratch-", full.names = TRUE)
        any(file.exists(file.path(controls, "stop")))
      }
      deadline <- Sys.time() + 30
      while (!marked() && Sys.time() < deadline) Sys.sleep(0.02)
      original(input, output, ...)
    }, envir = namespace)
    TRUE
  }, caller)
}

expect_interrupt_stops <- function(workers) {
  skip_if_not_installed("nanoparquet")
  folder <- local_folder()
  inputs <- c(big_dbc(folder), copy_to(fixture("LEIVMA16.dbc"), folder))
  out <- file.path(local_folder(), "out/")
  result <- tryCatch(dbc2parquet(inputs, out, workers = workers, progress = FALSE),
                     interrupt = function(e) "interrupted")
  expect_identical(result, "interrupted")
  # Nothing was published, and no scratch folder is left.
  expect_identical(entries(out), character())
}

test_that("an interrupt stops the work of a cluster and leaves it usable", {
  cluster <- local_cluster(1)
  interrupt_caller_on_start(function(f, ...) parallel::clusterCall(cluster, f, ...))
  expect_interrupt_stops(cluster)
  expect_identical(parallel::clusterEvalQ(cluster, 42), list(42))
})

test_that("an interrupt stops the work of mirai daemons", {
  workers <- local_daemons(1)
  interrupt_caller_on_start(function(f, ...) {
    mirai::call_mirai(mirai::mirai(f(caller), f = f, caller = ..1))
  })
  expect_interrupt_stops(workers)
  expect_identical(mirai::call_mirai(mirai::mirai(42))$data, 42)
})

test_that("workers that name no engine are refused", {
  for (workers in list("cluster", list(), 0)) {
    expect_error(dbc2dbf(fixture("LTANSE16.dbc"), tempfile(), workers = workers),
                 class = "quarnelo_argument_error")
  }
  if (requireNamespace("mirai", quietly = TRUE) && !mirai::daemons_set()) {
    expect_error(dbc2dbf(fixture("LTANSE16.dbc"), tempfile(), workers = "mirai"),
                 "mirai::daemons", class = "quarnelo_argument_error")
  }
})
