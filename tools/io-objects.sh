#!/bin/sh
# The object files of the library quarnelo_io, one line: every C++ source of
# its subsystems, relative to src/.
for dir in dbf values read table sinks compress files parquet net binding; do
  for source in src/$dir/*.cpp; do
    [ -f "$source" ] || continue
    object=${source#src/}
    printf '%s ' "${object%.cpp}.o"
  done
done
