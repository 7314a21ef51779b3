# What the first read_dbc() of a fresh R process costs beyond reading: each
# of several fresh processes (Rscript --vanilla) times library(quarnelo), a
# first read_dbc() of a file and a second read_dbc() of the same file; the
# first call's extra is the first minus the second. Prints the median of each
# over the processes, and the namespaces that the first call loads.
#
#   Rscript native/bench/startup_benchmark.R [FILE] [PROCESSES] [LIBRARY]
#
# FILE defaults to the fixture DNAC2005.DBC, PROCESSES to 15; LIBRARY is the
# folder the package is installed in (default: R's library path).
args <- commandArgs(trailingOnly = TRUE)
file <- if (length(args) >= 1L) args[[1L]] else "tests/testthat/fixtures/real/DNAC2005.DBC"
processes <- if (length(args) >= 2L) as.integer(args[[2L]]) else 15L
library_path <- if (length(args) >= 3L) normalizePath(args[[3L]], mustWork = TRUE) else ""
file <- normalizePath(file, mustWork = TRUE)

one_process <- sprintf('
  clock <- function() proc.time()[["elapsed"]]
  t0 <- clock()
  library(quarnelo%s)
  t1 <- clock()
  before <- loadedNamespaces()
  invisible(read_dbc(%s, progress = FALSE))
  t2 <- clock()
  loaded <- setdiff(loadedNamespaces(), before)
  invisible(read_dbc(%s, progress = FALSE))
  t3 <- clock()
  cat(1e3 * (t1 - t0), 1e3 * (t2 - t1), 1e3 * (t3 - t2),
      if (length(loaded)) paste(loaded, collapse = ",") else "none", "\\n")',
  if (nzchar(library_path)) sprintf(", lib.loc = %s", deparse(library_path)) else "",
  deparse(file), deparse(file))

script <- tempfile(fileext = ".R")
writeLines(one_process, script)
rscript <- file.path(R.home("bin"), "Rscript")
runs <- lapply(seq_len(processes), function(i) {
  strsplit(trimws(system2(rscript, c("--vanilla", script), stdout = TRUE)), " ")[[1L]]
})
unlink(script)
figure <- function(i) vapply(runs, function(run) as.numeric(run[[i]]), numeric(1))
load <- figure(1L)
first <- figure(2L)
second <- figure(3L)
cat(sprintf("%s (%.1f MB), %d fresh processes, medians:\n", basename(file),
            file.size(file) / 1e6, processes))
cat(sprintf("  library(quarnelo)        %6.1f ms\n", median(load)))
cat(sprintf("  first read_dbc()         %6.1f ms\n", median(first)))
cat(sprintf("  second read_dbc()        %6.1f ms\n", median(second)))
cat(sprintf("  first call's extra       %6.1f ms\n", median(first - second)))
cat(sprintf("  namespaces the first call loads: %s\n",
            paste(unique(vapply(runs, `[[`, "", 4L)), collapse = " | ")))
