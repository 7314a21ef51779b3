# Speed and memory of the R interface, beside foreign::read.dbf().
#
#   Rscript native/bench/r_benchmark.R LIBRARY WORK [options]
#
# LIBRARY is the R library quarnelo is installed in; WORK a folder for the
# generated files (made when missing, kept for the next run). Options:
#   --generator=PATH   make_admissions_dbc (default: build/bench/bench/ of the tree)
#   --repeats=N        runs of each case of the small tables (default 5)
#   --big-repeats=N    runs of each case of the 2 GB table (default 3)
#   --big-records=N    records of the large table (default 2,900,000; 0 skips it)
#   --no-big-foreign   leave foreign::read.dbf() of the large table out
#   --parquet-only     only the Parquet figures: dbc2parquet() against
#                      read_dbc(), read_dbc_chunked() and nanoparquet's writer
#                      on the large table (sizes too), the peak memory of the
#                      tool's `dbc parquet` of it (/usr/bin/time -v), a folder
#                      of 378 small files, and encoding = "auto" against
#                      "cp850" on a table whose code page 850 text comes after
#                      ASCII
#   --tool=PATH        the tool dbc (default: build/rel/tool/dbc of the tree)
#
# Every case runs in a fresh Rscript process; the cases compared run in turn
# (A B C A B C ...). Each reports the wall time of the call alone, the peak
# resident memory of its process (VmHWM), and that peak above the peak of a
# process that only loads the packages. Figures only: nothing is asserted.

script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L])
args <- commandArgs(trailingOnly = TRUE)

peak_kb <- function() {
  line <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
  as.numeric(gsub("[^0-9]", "", line))
}

# The measured calls; `a` holds the case's arguments as strings.
cases <- list(
  load = function(a) NULL,
  read_dbc = function(a) quarnelo::read_dbc(a[1L]),
  foreign = function(a) foreign::read.dbf(a[1L], as.is = TRUE),
  read_dbc_5 = function(a) quarnelo::read_dbc(a[1L], col_select = strsplit(a[2L], ",")[[1L]]),
  dbc2parquet = function(a) quarnelo::dbc2parquet(a[1L], a[2L], overwrite = TRUE),
  chunked = function(a) {
    quarnelo::read_dbc_chunked(a[1L], function(chunk, first) NULL, chunk_size = 100000)
  },
  chunk_of_100000 = function(a) quarnelo::read_dbc(a[1L], n_max = 100000),
  nanoparquet = function(a) nanoparquet::write_parquet(quarnelo::read_dbc(a[1L]), a[2L]),
  read_dbc_encoding = function(a) quarnelo::read_dbc(a[1L], encoding = a[2L]),
  read_dbc_files = function(a) quarnelo::read_dbc(readLines(a[1L])),
  dbc2parquet_files = function(a) {
    quarnelo::dbc2parquet(readLines(a[1L]), a[2L], overwrite = TRUE, workers = 1)
  },
  dbc2dbf = function(a) {
    quarnelo::dbc2dbf(readLines(a[1L]), a[2L], overwrite = TRUE, workers = as.integer(a[3L]))
  }
)

run_child <- function(a) {
  .libPaths(c(a[1L], .libPaths()))
  suppressPackageStartupMessages({
    library(quarnelo)
    invisible(loadNamespace("foreign"))
    invisible(loadNamespace("nanoparquet"))
  })
  options(quarnelo.progress = FALSE)
  # A read writes no file: none in the temporary folder, none beside its input.
  watched <- c(tempdir(), if (startsWith(a[3L], "read")) dirname(a[4L]))
  temp_files <- function() {
    list.files(watched, recursive = TRUE, all.files = TRUE, no.. = TRUE, full.names = TRUE)
  }
  before <- temp_files()
  invisible(gc())
  start <- proc.time()[["elapsed"]]
  value <- cases[[a[3L]]](a[-(1:3)])
  seconds <- proc.time()[["elapsed"]] - start
  after <- temp_files()
  # The peak is read before object.size(), which takes memory of its own (a
  # table of the strings of each character vector).
  peak <- peak_kb()
  size <- if (is.data.frame(value)) as.numeric(object.size(value)) else NA_real_
  saveRDS(list(seconds = seconds, peak_kb = peak, result_bytes = size,
               files_written = length(setdiff(after, before))), a[2L])
}

if (identical(args[1L], "--child")) {
  run_child(args[-1L])
  quit(save = "no")
}

option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit) == 0L) default else sub("^[^=]*=", "", hit[1L])
}
positional <- grep("^--", args, value = TRUE, invert = TRUE)
if (length(positional) != 2L) stop("usage: Rscript r_benchmark.R LIBRARY WORK [options]")
library_dir <- normalizePath(positional[1L])
work <- positional[2L]
dir.create(work, showWarnings = FALSE, recursive = TRUE)
work <- normalizePath(work)
tree <- normalizePath(file.path(dirname(script), "..", ".."))
generator <- option("generator", file.path(tree, "build", "bench", "bench", "make_admissions_dbc"))
repeats <- as.integer(option("repeats", "5"))
big_repeats <- as.integer(option("big-repeats", "3"))
big_records <- as.numeric(option("big-records", "2900000"))
big_foreign <- !("--no-big-foreign" %in% args)
fixtures <- file.path(tree, "tests", "testthat", "fixtures", "real")
tool <- option("tool", file.path(tree, "build", "rel", "tool", "dbc"))

.libPaths(c(library_dir, .libPaths()))
suppressPackageStartupMessages(library(quarnelo))
options(quarnelo.progress = FALSE, width = 200)

# One run of a case in a fresh process, with an empty temporary folder of its
# own (outside the work folder, which reads must leave as it is); files left
# in that folder after the process ends count as written.
measure <- function(case, ...) {
  run <- tempfile("quarnelo-bench-run")
  temp <- file.path(run, "tmp")
  dir.create(temp, recursive = TRUE)
  result <- file.path(run, "result.rds")
  on.exit(unlink(run, recursive = TRUE))
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c("--vanilla", shQuote(script), "--child", shQuote(library_dir),
                      shQuote(result), case, vapply(c(...), shQuote, "")),
                    env = paste0("TMPDIR=", temp))
  if (status != 0L || !file.exists(result)) stop("case ", case, " failed (status ", status, ")")
  r <- readRDS(result)
  r$files_written <- r$files_written + length(list.files(temp, all.files = TRUE, no.. = TRUE))
  r
}

# Runs each of `runs` (a named list of calls to measure) `times` times in turn;
# returns a data frame of the medians.
alternate <- function(runs, times, before = list()) {
  all <- list()
  for (i in seq_len(times)) {
    for (name in names(runs)) {
      if (!is.null(before[[name]])) before[[name]]()
      r <- runs[[name]]()
      all[[length(all) + 1L]] <- data.frame(case = name, seconds = r$seconds,
                                            peak_mb = r$peak_kb / 1024,
                                            result_mb = r$result_bytes / 2^20,
                                            files_written = r$files_written)
    }
  }
  all <- do.call(rbind, all)
  out <- do.call(rbind, lapply(split(all, factor(all$case, names(runs))), function(d) {
    data.frame(case = d$case[1L], runs = nrow(d), median_s = median(d$seconds),
               min_s = min(d$seconds), max_s = max(d$seconds), peak_mb = max(d$peak_mb),
               result_mb = d$result_mb[1L], files_written = max(d$files_written))
  }))
  out$above_load_mb <- out$peak_mb - baseline_mb
  rownames(out) <- NULL
  out
}

show <- function(title, table) {
  cat("\n== ", title, "\n", sep = "")
  print(format(table, digits = 3), row.names = FALSE)
}

# Five columns: three text, one integer and one decimal where the table has
# them, more text otherwise.
five_columns <- function(dbc) {
  f <- dbc_info(dbc)$fields
  text <- f$name[f$column == "character"]
  int <- f$name[f$column == "integer"]
  dec <- f$name[f$column == "double"]
  text <- text[unique(round(seq(1, length(text), length.out = 5)))]
  picked <- c(text[1:3], int[1L], dec[1L])
  picked <- picked[!is.na(picked)]
  c(picked, setdiff(text, picked))[1:5]
}

make_table <- function(path, records, seed = 1, quiet = FALSE) {
  if (!file.exists(path)) {
    status <- system2(generator, c(shQuote(path), format(records, scientific = FALSE), seed),
                      stdout = if (quiet) FALSE else "")
    if (status != 0L) stop("make_admissions_dbc failed for ", path)
  }
  path
}

# Small files at `paths` (made when missing): one in `every` a generated
# table of `least` records and up to `spread` more, the others copies of the
# real fixtures.
small_files <- function(paths, every, least, spread) {
  if (all(file.exists(paths))) return(paths)
  dir.create(dirname(paths[1L]), recursive = TRUE, showWarnings = FALSE)
  real <- list.files(fixtures, pattern = "\\.dbc$", ignore.case = TRUE, full.names = TRUE)
  for (i in seq_along(paths)) {
    if (i %% every == 0) {
      make_table(paths[i], least + (i * 37) %% spread, seed = i, quiet = TRUE)
    } else {
      file.copy(real[(i %% length(real)) + 1L], paths[i], overwrite = TRUE)
    }
  }
  paths
}

dbf_of <- function(dbc) {
  dbf <- file.path(work, sub("\\.[^.]*$", ".dbf", basename(dbc)))
  if (!file.exists(dbf)) dbc2dbf(dbc, dbf)
  dbf
}

cat("quarnelo", format(packageVersion("quarnelo")), "from", library_dir, "\n")
cat(R.version.string, "; foreign ", format(packageVersion("foreign")), "; nanoparquet ",
    format(packageVersion("nanoparquet")), "\n", sep = "")
cat("work folder:", work, "\n")

load_runs <- lapply(seq_len(repeats), function(i) measure("load"))
baseline_mb <- median(vapply(load_runs, function(r) r$peak_kb / 1024, 0))
cat(sprintf("\nbaseline: a process that only loads the packages peaks at %.1f MB\n",
            baseline_mb))

# The Parquet figures alone.
if ("--parquet-only" %in% args) {
  big <- make_table(file.path(work, "big.dbc"), big_records)
  parquet <- file.path(work, "big.parquet")
  nano <- file.path(work, "big-nanoparquet.parquet")
  cat(sprintf("\nbig.dbc: %.1f MB compressed, %s records\n", file.size(big) / 1e6,
              format(dbc_info(big)$records, big.mark = ",")))
  table <- alternate(list(read_dbc = function() measure("read_dbc", big),
                          dbc2parquet = function() measure("dbc2parquet", big, parquet),
                          chunked = function() measure("chunked", big),
                          nanoparquet = function() measure("nanoparquet", big, nano)),
                     big_repeats,
                     list(dbc2parquet = function() unlink(parquet), nanoparquet = function() unlink(nano)))
  show("big.dbc", table)
  time_of <- function(case) table$median_s[table$case == case]
  cat(sprintf(paste0("dbc2parquet / read_dbc: %.2f (bar 1.15); read_dbc_chunked / read_dbc: %.2f",
                     " (bar 1.05); dbc2parquet peak %.1f MB\n",
                     "Parquet size: dbc2parquet %.1f MB, nanoparquet of read_dbc() %.1f MB\n"),
              time_of("dbc2parquet") / time_of("read_dbc"), time_of("chunked") / time_of("read_dbc"),
              table$peak_mb[table$case == "dbc2parquet"], file.size(parquet) / 1e6,
              file.size(nano) / 1e6))

  # Code page 850 text after a long run of ASCII, as in tables of the SIH.
  cp850 <- file.path(work, "cp850.dbc")
  if (!file.exists(cp850)) {
    dbf <- dbf_of(make_table(file.path(work, "month.dbc"), 50000))
    bytes <- readBin(dbf, "raw", file.size(dbf))
    header <- dbc_info(file.path(work, "month.dbc"))
    offsets <- 1 + cumsum(c(0, utils::head(header$fields$length, -1L)))
    first_text <- offsets[header$fields$column == "character"][1L]
    at <- header$header_size + header$record_length * c(20000, 30000, 40000) + first_text + 1L
    bytes[at] <- as.raw(0x87)
    patched <- file.path(work, "cp850.dbf")
    writeBin(bytes, patched)
    dbf2dbc(patched, cp850)
  }
  table <- alternate(list(auto = function() measure("read_dbc_encoding", cp850, "auto"),
                          cp850 = function() measure("read_dbc_encoding", cp850, "cp850")),
                     repeats)
  show("cp850.dbc: encoding auto against cp850", table)
  cat(sprintf("auto / cp850: %.2f (bar 1.1)\n",
              table$median_s[table$case == "auto"] / table$median_s[table$case == "cp850"]))

  # The tool's peak memory over the large table: the whole process, as
  # /usr/bin/time -v reports it (the R figures above are VmHWM of the R process).
  if (file.exists(tool) && file.exists("/usr/bin/time")) {
    tool_out <- file.path(work, "big-tool.parquet")
    log <- tempfile("quarnelo-time")
    runs <- vapply(seq_len(big_repeats), function(i) {
      unlink(tool_out)
      start <- proc.time()[["elapsed"]]
      status <- system2("/usr/bin/time", c("-v", shQuote(tool), "parquet", shQuote(big), "-o",
                                           shQuote(tool_out)), stdout = FALSE, stderr = log)
      seconds <- proc.time()[["elapsed"]] - start
      if (status != 0L) stop("dbc parquet failed: ", paste(readLines(log), collapse = "\n"))
      line <- grep("Maximum resident set size", readLines(log), value = TRUE)
      c(seconds, as.numeric(gsub("[^0-9]", "", line)) / 1024)
    }, numeric(2))
    cat(sprintf("dbc parquet (the tool) of big.dbc: median %.2f s, peak %.1f MB (bar 300), %.1f MB written\n",
                median(runs[1L, ]), max(runs[2L, ]), file.size(tool_out) / 1e6))
  } else {
    cat("dbc parquet (the tool): not measured, no", tool, "or /usr/bin/time\n")
  }

  # A folder of 378 small files, as a state's SINAN files over the years:
  # copies of the real fixtures and small generated tables, each a Parquet
  # file.
  inputs <- small_files(file.path(work, "small378", sprintf("S%03d.dbc", 1:378)), 3, 100, 2000)
  list_file <- file.path(work, "small378.txt")
  writeLines(inputs, list_file)
  out <- file.path(work, "small-parquet")
  cat(sprintf("\n378 small files: %.1f MB compressed in all\n", sum(file.size(inputs)) / 1e6))
  table <- alternate(list(read_dbc = function() measure("read_dbc_files", list_file),
                          dbc2parquet = function() measure("dbc2parquet_files", list_file, out)),
                     repeats, list(dbc2parquet = function() {
                       unlink(out, recursive = TRUE)
                       dir.create(out)
                     }))
  show("378 small files: read_dbc() of all against dbc2parquet() with workers = 1", table)
  cat(sprintf("dbc2parquet / read_dbc: %.2f (bar 1.5)\n",
              table$median_s[table$case == "dbc2parquet"] / table$median_s[table$case == "read_dbc"]))
  quit(save = "no")
}

# Full reads and five columns, table by table.
tables <- c(file.path(fixtures, c("DNAC2005.DBC", "DOAC2019.dbc")),
            make_table(file.path(work, "month.dbc"), 50000))
if (big_records > 0) tables <- c(tables, make_table(file.path(work, "big.dbc"), big_records))
summary <- list()
for (dbc in tables) {
  big <- basename(dbc) == "big.dbc"
  dbf <- dbf_of(dbc)
  columns <- five_columns(dbc)
  runs <- list(read_dbc = function() measure("read_dbc", dbc),
               foreign = function() measure("foreign", dbf),
               read_dbc_5 = function() measure("read_dbc_5", dbc, paste(columns, collapse = ",")))
  before <- list()
  if (big) {
    parquet <- file.path(work, "big.parquet")
    runs$dbc2parquet <- function() measure("dbc2parquet", dbc, parquet)
    before$dbc2parquet <- function() unlink(parquet)
    runs$chunked <- function() measure("chunked", dbc)
    if (!big_foreign) runs$foreign <- NULL
  }
  cat(sprintf("\n%s: %.1f MB compressed, %.1f MB table, %s records; five columns: %s\n",
              basename(dbc), file.size(dbc) / 1e6, file.size(dbf) / 1e6,
              format(dbc_info(dbc)$records, big.mark = ","), paste(columns, collapse = ", ")))
  table <- alternate(runs, if (big) big_repeats else repeats, before)
  show(basename(dbc), table)
  time_of <- function(case) table$median_s[table$case == case]
  row <- data.frame(table = basename(dbc), read_dbc_s = time_of("read_dbc"))
  if ("foreign" %in% table$case) {
    row$foreign_s <- time_of("foreign")
    row$full_ratio <- row$read_dbc_s / row$foreign_s
    row$five_to_foreign <- time_of("read_dbc_5") / row$foreign_s
  }
  summary[[basename(dbc)]] <- row
  if (big) {
    five <- table[table$case == "read_dbc_5", ]
    chunk <- measure("chunk_of_100000", dbc)
    chunked <- table[table$case == "chunked", ]
    pq <- table[table$case == "dbc2parquet", ]
    cat(sprintf(paste0(
      "\nfive columns: %.1f MB above the load baseline for a result of %.1f MB",
      " (target: result + 64 = %.1f MB); files written (temporary folder, beside the input): %d\n",
      "dbc2parquet: peak %.1f MB (%.1f above baseline; target 300), time %.2f x read_dbc",
      " (target at most 3)\n",
      "read_dbc_chunked: peak %.1f MB (%.1f above baseline); one chunk of 100,000 rows is",
      " %.1f MB (target: 2 x chunk + 64 = %.1f MB above baseline)\n"),
      five$above_load_mb, five$result_mb, five$result_mb + 64, five$files_written,
      pq$peak_mb, pq$above_load_mb, pq$median_s / time_of("read_dbc"),
      chunked$peak_mb, chunked$above_load_mb, chunk$result_bytes / 2^20,
      2 * chunk$result_bytes / 2^20 + 64))
  }
}
show("full read: read_dbc / foreign (target at most 0.5, aim 0.33); five columns / full foreign (target at most 0.1)",
     do.call(rbind, unname(lapply(summary, function(r) {
       r[setdiff(c("table", "read_dbc_s", "foreign_s", "full_ratio", "five_to_foreign"), names(r))] <- NA
       r[c("table", "read_dbc_s", "foreign_s", "full_ratio", "five_to_foreign")]
     }))))

# Many small files: copies of the real files and small generated tables.
many <- file.path(work, "many")
inputs <- small_files(file.path(many, "in", sprintf("F%03d.dbc", 1:400)), 4, 200, 3000)
list_file <- file.path(many, "inputs.txt")
writeLines(inputs, list_file)
outputs <- function(w) file.path(many, paste0("out", w))
prepare <- function(w) function() {
  unlink(outputs(w), recursive = TRUE)
  dir.create(outputs(w))
}
cat(sprintf("\n400 small files: %.1f MB compressed in all\n", sum(file.size(inputs)) / 1e6))
table <- alternate(list(workers_1 = function() measure("dbc2dbf", list_file, outputs(1), 1),
                        workers_4 = function() measure("dbc2dbf", list_file, outputs(4), 4)),
                   repeats, list(workers_1 = prepare(1), workers_4 = prepare(4)))
show("dbc2dbf of 400 files (peak is that of the calling process only)", table)
cat(sprintf("speed-up of workers = 4: %.2f\n",
            table$median_s[table$case == "workers_1"] / table$median_s[table$case == "workers_4"]))
