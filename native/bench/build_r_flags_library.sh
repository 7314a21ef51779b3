#!/bin/sh
# Builds the package's library from the current sources with the compiler and
# flags that R uses for packages (R CMD config), without installing anything,
# so that the benchmarks can measure it with --library=OUT.
#   native/bench/build_r_flags_library.sh [OUT.so]   (default /tmp/quarnelo-rflags/quarnelo.so)
# The R registration (src/host) is left out: it needs R, and the benchmarks
# call blast and dbc2dbf directly.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../src" && pwd)
out=${1:-/tmp/quarnelo-rflags/quarnelo.so}
mkdir -p "$(dirname "$out")"

cxx=$(R CMD config CXX17)
std=$(R CMD config CXX17STD)
flags=$(R CMD config CXX17FLAGS)
pic=$(R CMD config CXX17PICFLAGS)
ldflags="$(R CMD config SHLIB_CXX17LDFLAGS) $(R CMD config LDFLAGS)"
# Added by R for every package (ALL_CPPFLAGS, CXX_VISIBILITY in src/Makevars).
extra="-DNDEBUG -fvisibility=hidden -I$src"

objects=$(mktemp -d "${TMPDIR:-/tmp}/quarnelo-rflags-objects.XXXXXX")
trap 'rm -rf "$objects"' EXIT
for file in "$src"/decompress/*.cpp "$src"/convert/*.cpp; do
  name=$(basename "$(dirname "$file")")_$(basename "$file" .cpp)
  $cxx $std $extra $flags $pic -c "$file" -o "$objects/$name.o"
done
$cxx $std $ldflags -o "$out" "$objects"/*.o -Wl,--version-script="$src/exports.map"
echo "built $out with: $cxx $std $extra $flags $pic"
