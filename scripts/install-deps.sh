#!/usr/bin/env bash
# Installs what building, testing and benchmarking need and this machine
# lacks: Debian's packages (as root, or with sudo), and from CRAN the R
# packages that Debian lacks. Without a way to install system packages it
# checks what the build needs, names what is missing and how to get it.
#   scripts/install-deps.sh r     what installing the R package needs
#   scripts/install-deps.sh all   everything that the test suites need
set -euo pipefail

what="${1:-all}"
need_r=(r-base-dev zlib1g-dev libzstd-dev libcurl4-openssl-dev r-cran-cli r-cran-rlang r-cran-tidyselect)
need_tests=(r-cran-foreign r-cran-testthat r-cran-withr pandoc cmake g++ make libgtest-dev
  libbenchmark-dev valgrind devscripts python3-pyftpdlib)
case "$what" in
  r) wanted=("${need_r[@]}") ;;
  all) wanted=("${need_r[@]}" "${need_tests[@]}") ;;
  *) echo "usage: $0 [r|all]" >&2; exit 2 ;;
esac

as_root=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo > /dev/null && sudo -n true 2> /dev/null; then as_root="sudo"; else as_root="none"; fi
fi

if [ "$as_root" != "none" ] && command -v dpkg-query > /dev/null; then
  missing=()
  for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    $as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
else
  # No system packages can be installed: check what the build itself needs.
  problems=()
  command -v R > /dev/null || problems+=("R (Debian: r-base-dev)")
  if command -v R > /dev/null; then
    [ -f "$(R RHOME)/include/R.h" ] || [ -f /usr/share/R/include/R.h ] ||
      problems+=("R's headers for compiled code (Debian: r-base-dev)")
    cxx=$(R CMD config CXX17 2> /dev/null || true)
    if [ -z "$cxx" ]; then
      problems+=("a C++17 compiler that R knows (Debian: g++)")
    else
      probe=$(mktemp -d)
      printf '#include <zlib.h>\nint main() { return crc32(0, 0, 0) != 0; }\n' > "$probe/z.cpp"
      $cxx "$probe/z.cpp" -o "$probe/z" -lz > /dev/null 2>&1 ||
        problems+=("zlib's headers and library (Debian: zlib1g-dev)")
      printf '#include <zstd.h>\nint main() { return ZSTD_versionNumber() == 0; }\n' > "$probe/zs.cpp"
      $cxx "$probe/zs.cpp" -o "$probe/zs" -lzstd > /dev/null 2>&1 ||
        problems+=("zstd's headers and library (Debian: libzstd-dev)")
      printf '#include <curl/curl.h>\nint main() { return curl_version() == 0; }\n' > "$probe/c.cpp"
      $cxx "$probe/c.cpp" -o "$probe/c" -lcurl > /dev/null 2>&1 ||
        problems+=("libcurl's headers and library (Debian: libcurl4-openssl-dev)")
      rm -rf "$probe"
    fi
  fi
  if [ "$what" = "all" ]; then
    for tool in cmake make pandoc valgrind checkbashisms; do
      command -v "$tool" > /dev/null || problems+=("$tool")
    done
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    echo "install-deps: this machine lacks, and only an administrator can install:" >&2
    for problem in "${problems[@]}"; do echo "  - $problem" >&2; done
    echo "install-deps: on Debian: sudo apt-get install ${wanted[*]}" >&2
    exit 1
  fi
fi

# R packages from CRAN, into the site library or else the user's own: cli,
# rlang and tidyselect where Debian's are not installed, and for the tests
# nanoparquet and mirai (not in Debian), testthat, withr and foreign.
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
