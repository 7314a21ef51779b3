#!/bin/sh
# The object files of the parts of src/sources.txt named as arguments, on
# one line, relative to src/: tools/objects.sh io io-r.
list=src/sources.txt
[ -f "$list" ] || { echo "tools/objects.sh: $list is missing" >&2; exit 1; }
grep -v '^[[:space:]]*#' "$list" | while read -r part path rest; do
  [ -n "$path" ] || continue
  wanted=no
  for name in "$@"; do [ "$name" = "$part" ] && wanted=yes; done
  [ "$wanted" = yes ] || continue
  case "$path" in
    *.cpp) sources="src/$path" ;;
    *) [ -d "src/$path" ] || { echo "tools/objects.sh: src/$path is missing" >&2; exit 1; }
       sources=$(ls "src/$path"/*.cpp 2> /dev/null) ;;
  esac
  for source in $sources; do
    [ -f "$source" ] || { echo "tools/objects.sh: $source is missing" >&2; exit 1; }
    object=${source#src/}
    printf '%s ' "${object%.cpp}.o"
  done
done
