#!/usr/bin/env bash
# Installs what building, testing and benchmarking need and this machine lacks,
# from Debian's packages. Run as root (or with sudo available).
set -euo pipefail

need_r=(r-base-dev r-cran-foreign r-cran-digest r-cran-cli r-cran-testthat r-cran-withr)
# devscripts brings checkbashisms, which R CMD check --as-cran runs on configure.
need_native=(cmake g++ make zlib1g-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind
  devscripts)

what="${1:-all}"
case "$what" in
  r) wanted=("${need_r[@]}") ;;
  all) wanted=("${need_r[@]}" "${need_native[@]}") ;;
  *) echo "usage: $0 [r|all]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: nothing to install"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
