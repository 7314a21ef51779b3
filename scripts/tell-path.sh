#!/bin/sh
# Says where a program was installed and whether that folder is on PATH,
# with the line that puts it there when it is not.
#   scripts/tell-path.sh FOLDER PROGRAM
folder=$1
program=$2
echo "installed $program as $folder/$program"
case ":$PATH:" in
  *":$folder:"*) echo "$folder is on PATH: run $program --help" ;;
  *)
    echo "$folder is not on PATH, so the shell does not find $program by its name; add it with"
    echo "  export PATH=\"$folder:\$PATH\""
    echo "(in ~/.profile or your shell's startup file), or run $folder/$program"
    ;;
esac
