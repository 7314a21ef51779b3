#!/usr/bin/env bash
# Installs what building, testing and benchmarking need and this machine
# lacks. Each need is looked for as it is used (a command, a header that
# compiles and links, an R package), so that what is there is used however it
# got there. What is missing comes from Debian (as root, or with sudo), and R
# packages from CRAN into the site library or else the user's own. A user who
# cannot install system packages is told what is missing and how to get it.
#   scripts/install-deps.sh r     what installing the R package needs
#   scripts/install-deps.sh all   everything that the test suites need
set -euo pipefail

what="${1:-all}"
case "$what" in
  r|all) ;;
  *) echo "usage: $0 [r|all]" >&2; exit 2 ;;
esac

probe_dir=$(mktemp -d "${TMPDIR:-/tmp}/quarnelo-deps.XXXXXX")
trap 'rm -rf "$probe_dir"' EXIT

# True when a C++ program with `include` compiles and links with the
# remaining arguments.
cxx=""
links() {
  local include="$1"; shift
  if [ -z "$cxx" ]; then
    cxx=$(R CMD config CXX17 2> /dev/null) || cxx=""
    [ -n "$cxx" ] || cxx=g++
  fi
  command -v "${cxx%% *}" > /dev/null || return 1
  printf '#include <%s>\nint main() { return 0; }\n' "$include" > "$probe_dir/probe.cpp"
  $cxx -std=c++17 "$probe_dir/probe.cpp" -o "$probe_dir/probe" "$@" > /dev/null 2>&1
}

r_header() {
  command -v R > /dev/null && [ -f "$(R RHOME)/include/R.h" ] || [ -f /usr/share/R/include/R.h ]
}

r_package() {
  command -v Rscript > /dev/null &&
    Rscript --vanilla -e "quit(status = !requireNamespace('$1', quietly = TRUE))" > /dev/null 2>&1
}

# Python.h of Debian's python3, which the Python package builds against.
python_header() {
  [ -x /usr/bin/python3 ] && [ -f "$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_paths()["include"])')/Python.h" ]
}

# Each need: its Debian package, and how to tell that it is there.
needs_r=(
  "r-base-dev|r_header"
  "g++|command -v g++"
  "zlib1g-dev|links zlib.h -lz"
  "libzstd-dev|links zstd.h -lzstd"
  "libcurl4-openssl-dev|links curl/curl.h -lcurl"
  "r-cran-cli|r_package cli"
  "r-cran-rlang|r_package rlang"
  "r-cran-tidyselect|r_package tidyselect"
)
needs_tests=(
  "make|command -v make"
  "cmake|command -v cmake"
  "pandoc|command -v pandoc"
  "valgrind|command -v valgrind"
  "devscripts|command -v checkbashisms"
  "libgtest-dev|links gtest/gtest.h -lgtest -pthread"
  "libbenchmark-dev|links benchmark/benchmark.h -lbenchmark -pthread"
  "r-cran-foreign|r_package foreign"
  "r-cran-testthat|r_package testthat"
  "r-cran-withr|r_package withr"
  "python3-pyftpdlib|/usr/bin/python3 -c 'import pyftpdlib'"
  "python3-dev|python_header"
  "python3-venv|/usr/bin/python3 -c 'import ensurepip, venv'"
  "pybind11-dev|[ -f /usr/lib/cmake/pybind11/pybind11Config.cmake ]"
  "python3-pybind11|/usr/bin/python3 -c 'import pybind11'"
  "python3-numpy|/usr/bin/python3 -c 'import numpy'"
  "python3-pandas|/usr/bin/python3 -c 'import pandas'"
  "python3-dask|/usr/bin/python3 -c 'import dask.dataframe'"
  "python3-distributed|/usr/bin/python3 -c 'import distributed'"
  "python3-pytest|/usr/bin/python3 -c 'import pytest'"
)
needs=("${needs_r[@]}")
[ "$what" = "all" ] && needs+=("${needs_tests[@]}")

missing=()
for need in "${needs[@]}"; do
  eval "${need#*|}" > /dev/null 2>&1 || missing+=("${need%%|*}")
done

as_root=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo > /dev/null && sudo -n true 2> /dev/null; then as_root="sudo"; else as_root="none"; fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$as_root" != "none" ] && command -v apt-get > /dev/null; then
    echo "install-deps: installing ${missing[*]}"
    $as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    # R packages can go into the user's own library from CRAN (below); the
    # rest needs an administrator.
    system=()
    for pkg in "${missing[@]}"; do [[ "$pkg" == r-cran-* ]] || system+=("$pkg"); done
    if [ ${#system[@]} -gt 0 ]; then
      echo "install-deps: this machine lacks what only an administrator can install:" >&2
      for pkg in "${system[@]}"; do echo "  - $pkg" >&2; done
      echo "install-deps: on Debian or Ubuntu: sudo apt-get install ${system[*]}" >&2
      exit 1
    fi
  fi
fi

# R packages from CRAN, into the site library or else the user's own: those
# that Debian did not provide, and for the tests nanoparquet and mirai (not in
# Debian).
cran=(cli rlang tidyselect)
[ "$what" = "all" ] && cran+=(nanoparquet mirai testthat withr foreign)
Rscript --vanilla - "${cran[@]}" <<'RSCRIPT'
wanted <- commandArgs(trailingOnly = TRUE)
missing <- wanted[!vapply(wanted, requireNamespace, NA, quietly = TRUE)]
if (length(missing) == 0L) quit(status = 0)
library <- .libPaths()[1L]
if (file.access(library, 2L) != 0L) {
  library <- Sys.getenv("R_LIBS_USER")
  dir.create(library, recursive = TRUE, showWarnings = FALSE)
  .libPaths(c(library, .libPaths()))
}
message("install-deps: installing ", paste(missing, collapse = ", "), " from CRAN into ", library)
install.packages(missing, lib = library, repos = "https://cloud.r-project.org", quiet = TRUE)
still <- missing[!vapply(missing, requireNamespace, NA, quietly = TRUE)]
if (length(still) > 0L) {
  message("install-deps: could not install ", paste(still, collapse = ", "), " from CRAN")
  quit(status = 1)
}
RSCRIPT
echo "install-deps: all there"
