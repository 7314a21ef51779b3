#!/bin/sh
# Peak memory of a conversion file to file against the size of its output:
# generates .dbc files whose .dbf is 1 MiB, 64 MiB and 1 GiB (plus a real
# file), converts each with convert_file under /usr/bin/time -v, checks the
# output against the stored CRC-32, and prints the maximum resident set size.
#
#   native/bench/memory_peak.sh [BUILD_DIR]       (default build/bench)
# Environment:
#   QUARNELO_LIBRARY=PATH   convert with that shared library's dbc2dbf
#   QUARNELO_MASSIF=1       also profile the heap of the 1 MiB and 64 MiB
#                           conversions with valgrind massif
# Temporary files go to a folder under ${TMPDIR:-/tmp}, removed on exit; about
# 1.3 GiB of free space is needed there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench}
bin=$build/bench
fixture=$root/tests/testthat/fixtures/real/DNAC2005.DBC

cmake --build "$build" --target convert_file make_large_dbc > /dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/quarnelo-peak.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt 1400000 ]; then
  echo "memory_peak.sh: need about 1.3 GiB free in $work, have ${free_kib} KiB" >&2
  exit 1
fi

library_note=${QUARNELO_LIBRARY:+" (library $QUARNELO_LIBRARY)"}
echo "convert_file$library_note"
printf '%-22s %14s %14s %18s\n' case ".dbc bytes" ".dbf bytes" "max RSS (KiB)"

# measure NAME DBC: converts, checks and prints one line; removes the output.
measure() {
  out=$work/$1.dbf
  /usr/bin/time -v "$bin/convert_file" "$2" "$out" > "$work/convert.txt" 2> "$work/time.txt" || {
    cat "$work/convert.txt" "$work/time.txt" >&2
    exit 1
  }
  "$bin/convert_file" --verify "$2" "$out" > /dev/null
  rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
  printf '%-22s %14s %14s %18s\n' "$1" "$(stat -c %s "$2")" "$(stat -c %s "$out")" "$rss"
  rm -f "$out"
}

measure real-DNAC2005 "$fixture"
for size in 1M 64M 1G; do
  "$bin/make_large_dbc" "$work/$size.dbc" "$size" --no-verify > /dev/null
  measure "generated-$size" "$work/$size.dbc"
  if [ "${QUARNELO_MASSIF:-0}" = 1 ] && [ "$size" != 1G ]; then
    valgrind --tool=massif --massif-out-file="$work/massif.out" \
      "$bin/convert_file" "$work/$size.dbc" "$work/massif.dbf" > /dev/null 2>&1
    peak=$(sed -n 's/^mem_heap_B=//p' "$work/massif.out" | sort -n | tail -1)
    echo "  massif, generated-$size: peak heap $peak bytes, made of:"
    # The top-level entries of the peak snapshot's allocation tree, which
    # follows that snapshot's row in the table.
    ms_print "$work/massif.out" | awk '
      /Detailed snapshots:/ { match($0, /[0-9]+ \(peak\)/); peak = substr($0, RSTART, RLENGTH - 7) }
      peak != "" && $1 == peak && $2 ~ /^[0-9,]+$/ { inside = 1; next }
      inside && /^-----/ { exit }
      inside && /^->/ { print "    " $0 }'
    rm -f "$work/massif.dbf"
  fi
  rm -f "$work/$size.dbc"
done
