# Cost of read_dbc() against foreign::read.dbf() on the already decompressed
# file, checks included (decompression, CRC-32 check, encoding detection).
#
#   Rscript native/bench/read_dbc.R [DNAC2005.DBC] [records]
#
# Needs the quarnelo package installed, and g++ (C++17). Inputs:
# * the largest real file, by default ../shared/fixtures/real/DNAC2005.DBC
#   beside the repository (17482 records of 205 bytes);
# * a generated table of 1 million records (or the count given), shaped like a
#   mortality file: short codes, dates, a number and a place name that holds
#   code page 850 bytes in one record out of five, so that read_dbc() takes its
#   conversion path for that encoding.
#
# The generated ".dbc" file is made from a DBF written by foreign::write.dbf():
# its header is kept, its CRC-32 (from the digest package) follows, and the rest
# is compressed with the project's test encoder, native/support/implode_encoder.cpp
# (a greedy implode matcher, literal mode 0 and 6 dictionary bits, as the real
# files use), built here with g++ into a small command-line tool. Its output
# decompresses to the same DBF, which the script checks.
#
# Each function runs several times in alternation, after one warm-up run of
# each; the figures are medians of elapsed time. The target is a ratio of at
# most 1.5.

suppressPackageStartupMessages(library(quarnelo))

script_dir <- function() {
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(file_arg) == 0L) return(getwd())
  dirname(normalizePath(sub("^--file=", "", file_arg[1L])))
}
repo <- normalizePath(file.path(script_dir(), "..", ".."))
args <- commandArgs(TRUE)
largest <- if (length(args) >= 1L) args[1L] else
  file.path(repo, "tests", "testthat", "fixtures", "real", "DNAC2005.DBC")
records <- if (length(args) >= 2L) as.integer(args[2L]) else 1000000L
work <- tempfile("quarnelo-bench-")
dir.create(work)
on.exit(unlink(work, recursive = TRUE))

# A command-line front end to the test encoder: dbf -> dbc, given the CRC-32.
build_encoder <- function() {
  source_file <- file.path(work, "make_dbc.cpp")
  writeLines(c(
    '#include <cstdio>',
    '#include <cstdlib>',
    '#include <fstream>',
    '#include <iterator>',
    '#include <vector>',
    '#include "implode_encoder.h"',
    'int main(int argc, char** argv) {',
    '  if (argc != 4) return 2;',
    '  std::ifstream in(argv[1], std::ios::binary);',
    '  std::vector<uint8_t> dbf((std::istreambuf_iterator<char>(in)), {});',
    '  if (dbf.size() < 10) return 3;',
    '  const size_t h = dbf[8] | dbf[9] << 8;',
    '  const unsigned long crc = std::strtoul(argv[3], nullptr, 16);',
    '  std::vector<uint8_t> out(dbf.begin(), dbf.begin() + h);',
    '  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));',
    '  const auto stream = quarnelo_test::implode(dbf.data() + h, dbf.size() - h, 0, 6);',
    '  out.insert(out.end(), stream.begin(), stream.end());',
    '  std::ofstream(argv[2], std::ios::binary)',
    '      .write(reinterpret_cast<const char*>(out.data()), out.size());',
    '  return 0;',
    '}'
  ), source_file)
  support <- file.path(repo, "native", "support")
  tool <- file.path(work, "make_dbc")
  status <- system2("g++", c("-std=c++17", "-O2", "-I", shQuote(support),
                             shQuote(source_file),
                             shQuote(file.path(support, "implode_encoder.cpp")),
                             "-o", shQuote(tool)))
  if (status != 0L) stop("could not build the encoder with g++")
  tool
}

generate_table <- function(n) {
  set.seed(1)
  places <- iconv(c("S\u00c3O PAULO", "BEL\u00c9M", "MACEI\u00d3", "GOI\u00c2NIA",
                    "RIO BRANCO", "MANAUS", "PORTO VELHO", "BOA VISTA",
                    "MACAP\u00c1", "PALMAS"), "UTF-8", "CP850")
  days <- as.Date("2019-01-01") + sample.int(365L, n, replace = TRUE) - 1L
  data.frame(
    ORIGEM = rep("1", n),
    TIPOBITO = sample(c("1", "2"), n, replace = TRUE),
    DTOBITO = format(days, "%d%m%Y"),
    CODMUNRES = sprintf("%06d", sample.int(999999L, n, replace = TRUE)),
    MUNIC = sample(places, n, replace = TRUE, prob = c(rep(0.05, 4), rep(0.8 / 6, 6))),
    IDADE = sprintf("%03d", sample.int(500L, n, replace = TRUE)),
    SEXO = sample(c("1", "2", "9"), n, replace = TRUE),
    CAUSABAS = paste0(sample(LETTERS, n, replace = TRUE),
                      sprintf("%03d", sample.int(999L, n, replace = TRUE))),
    PESO = sample(c(NA, 500:4500), n, replace = TRUE),
    stringsAsFactors = FALSE
  )
}

median_time <- function(f, times) {
  median(vapply(seq_len(times), function(i) system.time(f())[["elapsed"]], 0))
}

compare <- function(label, dbc, dbf, times) {
  read_dbc(dbc)
  foreign::read.dbf(dbf, as.is = TRUE)
  t_dbc <- numeric(times)
  t_dbf <- numeric(times)
  for (i in seq_len(times)) {
    t_dbc[i] <- system.time(read_dbc(dbc))[["elapsed"]]
    t_dbf[i] <- system.time(foreign::read.dbf(dbf, as.is = TRUE))[["elapsed"]]
  }
  no_check <- median_time(function() read_dbc(dbc, verify = FALSE), times)
  data.frame(
    input = label,
    records = dbc_info(dbc)$records,
    dbc_MB = round(file.size(dbc) / 1e6, 1),
    dbf_MB = round(file.size(dbf) / 1e6, 1),
    read.dbf_s = median(t_dbf),
    read_dbc_s = median(t_dbc),
    ratio = round(median(t_dbc) / median(t_dbf), 2),
    read_dbc_no_check_s = no_check
  )
}

results <- list()
if (file.exists(largest)) {
  dbf <- dbc2dbf(largest, file.path(work, "largest.dbf"))
  results[[1]] <- compare(basename(largest), largest, dbf, times = 21L)
} else {
  message("skipping the real file: ", largest, " not found")
}

message("generating a table of ", records, " records ...")
generated_dbf <- file.path(work, "generated.dbf")
foreign::write.dbf(generate_table(records), generated_dbf)
generated_dbc <- file.path(work, "generated.dbc")
crc <- digest::digest(file = generated_dbf, algo = "crc32", serialize = FALSE)
status <- system2(build_encoder(), shQuote(c(generated_dbf, generated_dbc, crc)))
if (status != 0L) stop("the encoder failed")
check <- dbc2dbf(generated_dbc, file.path(work, "check.dbf"))
stopifnot(identical(unname(tools::md5sum(check)), unname(tools::md5sum(generated_dbf))))
unlink(check)
results[[length(results) + 1L]] <- compare(
  sprintf("generated (%d records)", records), generated_dbc, generated_dbf, times = 7L
)

cat("\nread_dbc() against foreign::read.dbf() on the decompressed file",
    "(median elapsed seconds):\n\n")
print(do.call(rbind, results), row.names = FALSE)
