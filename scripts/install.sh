#!/usr/bin/env bash
# Installs the R package from this checkout and converts the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh r
R CMD INSTALL --no-test-load .
Rscript -e '
library(quarnelo)
example <- system.file("extdata", "LTANSE16.dbc", package = "quarnelo")
output <- dbc2dbf(example, file.path(tempdir(), "LTANSE16.dbf"))
cat("converted", basename(example), "to", output, "(", file.size(output), "bytes )\n")
print(dbc_info(example))
print(read_dbc(example)[, 1:6])
'
