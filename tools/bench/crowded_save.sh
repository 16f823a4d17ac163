#!/usr/bin/env bash
# What a save costs in a folder of many files (default 300,000) against an
# empty one. The game runs the options screen headless, leaving it again and
# again, 500 saves of the settings; a run with one save gives what start-up
# costs (where the folder is looked through once for leftovers of
# interrupted saves). Prints processor time (user + system) per save and of
# the start-up, median of 3 runs each.
# Usage: tools/bench/crowded_save.sh GAME [FILES]
set -euo pipefail
game=$(realpath "$1")
files=${2:-300000}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/run/support/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
options_loop 100000 >many.txt  # a save every 200 frames: 500 saves
options_loop 200 >one.txt
mkdir empty crowded
python3 - "$files" <<'PY'
import os, sys
for i in range(int(sys.argv[1])):
    open(f"crowded/player-file-{i:06d}", "w").close()
PY

# cpu_ms DIR REPLAY: the median processor time of 3 runs, in ms.
cpu_ms() {
  local runs=() run
  for run in 1 2 3; do
    rm -f "$1/system"
    /usr/bin/time -f '%U %S' -o time.txt "$game" --headless --replay "$work/$2" \
      >/dev/null 2>"$1/err.txt" --stats
    [ -s "$1/err.txt" ] && { cat "$1/err.txt"; exit 1; }
    runs+=("$(tail -n 1 time.txt | awk '{ printf "%d", ($1 + $2) * 1000 }')")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}
for dir in empty crowded; do
  (cd "$dir"
    one=$(cpu_ms . one.txt)
    many=$(cpu_ms . many.txt)
    echo "$dir folder ($(ls -A | wc -l) files): start-up and one save ${one} ms;" \
      "each further save $(awk -v a="$many" -v b="$one" 'BEGIN { printf "%.3f", (a - b) / 499 }') ms")
done
