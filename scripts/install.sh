#!/usr/bin/env bash
# Installs the R package from this checkout and shows it working on the
# shipped example. The package goes into the first R library that can be
# written: the site library when run as root, else the user's own library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh r

library=$(Rscript --vanilla -e '
lib <- .libPaths()[1L]
if (file.access(lib, 2L) != 0L) {
  lib <- Sys.getenv("R_LIBS_USER")
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  message("install: the site library is not writable; installing into your own R library, ",
          normalizePath(lib))
}
cat(normalizePath(lib))')
R CMD INSTALL --preclean --library="$library" .

example_output="$(pwd)/build/example"
mkdir -p "$example_output"
R_LIBS="$library${R_LIBS:+:$R_LIBS}" Rscript --vanilla - "$example_output" <<'RSCRIPT'
out <- commandArgs(trailingOnly = TRUE)[1L]
library(quarnelo)
example <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
print(dbc_info(example))
cases <- read_dbc(example)
print(cases[, 1:6])
dbf <- dbc2dbf(example, file.path(out, "LTANSE16.dbf"), overwrite = TRUE)
cat("\nThe example's table, converted to a .dbf file, is ", dbf, " (", file.size(dbf),
    " bytes).\n", sep = "")
RSCRIPT
