#!/usr/bin/env bash
# Runs every test suite: the native tests in a release build and under
# AddressSanitizer and UndefinedBehaviorSanitizer (each with the fuzz corpus
# replayed), the native tests under valgrind, the testthat suite against the
# installed package, R CMD check of the built tarball, and the Python
# package's pytest suite. Installs what the
# machine lacks first.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Parallel build jobs: JOBS, or one a processor.
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
work="$root/build"
mkdir -p "$work"

bash scripts/install-deps.sh all || exit 1

passed=0
failed=0
failures=()
run_suite() {
  local name="$1"; shift
  echo
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
    echo "=== $name: passed"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== $name: FAILED"
  fi
}

native_suite() {
  local dir="$1"; shift
  cmake -S native -B "$dir" "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" > "$dir.build.log" 2>&1 ||
    { tail -50 "$dir.build.log"; return 1; }
  ctest --test-dir "$dir" --output-on-failure -j 2
}

valgrind_tests() {
  valgrind --error-exitcode=1 --leak-check=full -q "$work/native-release/tests/native_tests" \
    > "$work/valgrind.log" 2>&1 || { tail -50 "$work/valgrind.log"; return 1; }
  tail -1 "$work/valgrind.log"
}

# DuckDB for node, an engine of its own that the tests read Parquet output
# with; without npm (or the registry) those tests are skipped.
duckdb_node() {
  command -v npm > /dev/null || return 0
  [ -d "$work/duckdb/node_modules/@duckdb/node-api" ] ||
    npm install --prefix "$work/duckdb" --no-audit --no-fund @duckdb/node-api > "$work/duckdb.log" 2>&1 ||
    { echo "DuckDB for node could not be installed; its tests are skipped"; return 0; }
  export QUARNELO_DUCKDB_NODE="$work/duckdb"
}

r_tests() {
  local lib="$work/r-library"
  duckdb_node
  # The command-line tool, for the test of its CSV against the R reader.
  [ -x "$work/native-release/tool/dbc" ] && export QUARNELO_DBC_TOOL="$work/native-release/tool/dbc"
  rm -rf "$lib" && mkdir -p "$lib"
  MAKEFLAGS="-j$jobs" R CMD INSTALL --preclean --library="$lib" . > "$work/r-install.log" 2>&1 ||
    { cat "$work/r-install.log"; return 1; }
  R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript -e '
    library(testthat)
    result <- as.data.frame(test_dir("tests/testthat", package = "quarnelo",
                                     load_package = "installed", stop_on_failure = FALSE))
    failed <- sum(result$failed) + sum(result$error)
    cat(sprintf("testthat: %d expectations passed, %d failed\n", sum(result$passed), failed))
    quit(status = if (failed > 0) 1 else 0)'
}

r_check() {
  local dir="$work/r-check"
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && R CMD build "$root" > build.log 2>&1) || { cat "$dir/build.log"; return 1; }
  local tarball
  tarball=$(ls "$dir"/quarnelo_*.tar.gz)
  # Outside a UTF-8 locale (LC_ALL=C) the check parses the package's UTF-8
  # R files in en_US.UTF-8, which many machines lack; C.UTF-8 does as well
  # where it is the UTF-8 locale at hand. The tests still run in the caller's
  # locale.
  if [ -z "${R_ENCODING_LOCALES:-}" ] && ! locale -a 2> /dev/null | grep -qix 'en_US\.utf-\?8' &&
    locale -a 2> /dev/null | grep -qix 'c\.utf-\?8'; then
    export R_ENCODING_LOCALES="UTF-8=C.UTF-8"
  fi
  # No network here: the remote parts of the CRAN checks and the clock check
  # are skipped.
  (cd "$dir" && _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=FALSE \
      _R_CHECK_FORCE_SUGGESTS_=false MAKEFLAGS="-j$jobs" \
      R CMD check --as-cran --no-manual "$tarball") || return 1
  # A warning fails the suite as an error does.
  if grep -E "^Status:.*(WARNING|ERROR)" "$dir/quarnelo.Rcheck/00check.log"; then
    return 1
  fi
}

# The Python package, built and installed into build/python-venv (make python).
python_tests() {
  make python JOBS="$jobs" > "$work/python-build.log" 2>&1 || { tail -50 "$work/python-build.log"; return 1; }
  (cd python/tests && "$work/python-venv/bin/python" -m pytest -q -p no:cacheprovider)
}

run_suite "native tests (release)" native_suite "$work/native-release" -DCMAKE_BUILD_TYPE=Release
run_suite "native tests (ASan+UBSan)" native_suite "$work/native-asan" -DQUARNELO_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DQUARNELO_SANITIZE=ON
run_suite "native tests (valgrind)" valgrind_tests
run_suite "R tests (testthat)" r_tests
run_suite "R CMD check --as-cran" r_check
run_suite "Python tests (pytest)" python_tests

echo
for name in "${failures[@]}"; do echo "failed: $name"; done
echo "test suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
