#!/bin/sh
# Builds the module's library as R builds it (the compiler and flags of
# R CMD config, plus -DNDEBUG and hidden visibility as R and src/Makevars add
# them), from the decoder and converter sources under SRC, so that a benchmark
# can measure it with --library=OUT:
#   native/bench/r_library.sh OUT.so [SRC]     (SRC defaults to this tree's src)
# Another revision's sources measure the same way: git archive REV src | tar -x -C DIR,
# then native/bench/r_library.sh DIR/before.so DIR/src.
set -eu
out=${1:?usage: r_library.sh OUT.so [SRC]}
src=$(cd "${2:-$(dirname "$0")/../../src}" && pwd)
cxx=$(R CMD config CXX17)
compile="$(R CMD config CXX17STD) -DNDEBUG -fvisibility=hidden -I$src $(R CMD config CXX17FLAGS) $(R CMD config CXX17PICFLAGS)"
objects=$(mktemp -d "${TMPDIR:-/tmp}/quarnelo-r-objects.XXXXXX")
trap 'rm -rf "$objects"' EXIT
for file in "$src"/decompress/*.cpp "$src"/convert/*.cpp; do
  $cxx $compile -c "$file" -o "$objects/$(basename "$(dirname "$file")")_$(basename "$file" .cpp).o"
done
$cxx $(R CMD config SHLIB_CXX17LDFLAGS) -o "$out" "$objects"/*.o -Wl,--version-script="$src/exports.map"
echo "$out: $cxx $compile"
