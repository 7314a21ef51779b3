# Two R libraries side by side (say main's and a branch's), case by case, by
# r_benchmark.R's child mode: every run in a fresh process, the libraries and
# cases in turn (A1 A2 B1 B2 A1 ...), medians printed, with the ratio of the
# second case to the first for each library.
#
#   Rscript native/bench/r_compare.R LIB_A LIB_B REPEATS CASES
#
# CASES is R code for a named list of r_benchmark.R cases with their
# arguments, in the order compared, e.g.
#   "list(read_dbc = c('read_dbc', 'big.dbc'), chunked = c('chunked', 'big.dbc'))"
# Figures only: nothing is asserted.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L])
args <- commandArgs(TRUE)
if (length(args) != 4L) stop("usage: Rscript r_compare.R LIB_A LIB_B REPEATS CASES")
benchmark <- file.path(dirname(script), "r_benchmark.R")
libs <- stats::setNames(normalizePath(args[1:2]), c("A", "B"))
repeats <- as.integer(args[3L])
cases <- eval(parse(text = args[4L]))

run <- function(lib, case) {
  result <- tempfile(fileext = ".rds")
  on.exit(unlink(result))
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c("--vanilla", shQuote(benchmark), "--child", shQuote(lib), shQuote(result),
                      vapply(case, shQuote, "")))
  if (status != 0L) stop("case failed: ", paste(case, collapse = " "))
  readRDS(result)$seconds
}

cat("A:", libs[["A"]], "\nB:", libs[["B"]], "\n")
runs <- NULL
for (i in seq_len(repeats)) {
  for (lib in names(libs)) {
    for (name in names(cases)) {
      seconds <- run(libs[[lib]], cases[[name]])
      runs <- rbind(runs, data.frame(lib = lib, case = name, seconds = seconds))
      cat(sprintf("%s %-12s run %d: %.3f s\n", lib, name, i, seconds))
    }
  }
}
medians <- aggregate(seconds ~ case + lib, runs, stats::median)
medians <- medians[order(medians$lib, match(medians$case, names(cases))), ]
print(medians, row.names = FALSE)
for (lib in names(libs)) {
  m <- medians[medians$lib == lib, ]
  cat(sprintf("%s: %s / %s = %.3f\n", lib, names(cases)[2L], names(cases)[1L],
              m$seconds[m$case == names(cases)[2L]] / m$seconds[m$case == names(cases)[1L]]))
}
