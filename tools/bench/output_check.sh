#!/usr/bin/env bash
# How long the game takes to look at its outputs before a run: COUNT
# screenshot options (default 3000), every one checked against the replay,
# the saved files and each other, and its folder looked at; the last one
# names a folder that is not there, so the run is refused once all are
# checked and nothing is drawn. Prints the median and the worst of 5 runs,
# in wall time and in processor time (user + system, which another program
# on the machine does not inflate). Compare with COUNT 0 for the program's
# own start.
# Usage: tools/bench/output_check.sh GAME [COUNT]
set -euo pipefail
game=$(realpath "$1")
count=${2:-3000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'hatakebuster-replay 1\nseed 1\nend 0\n' >run.txt
args=()
for ((i = 1; i <= count; i++)); do args+=(--screenshot "$i:shot$i.png"); done
args+=(--screenshot "0:missing/shot.png")
walls=()
cpus=()
for run in 1 2 3 4 5; do
  # must be refused
  /usr/bin/time -f '%e %U %S' -o time.txt "$game" --headless --replay run.txt "${args[@]}" \
    2>err.txt && exit 1
  # The last line: the first says the status was not 0.
  walls+=("$(tail -n 1 time.txt | awk '{ printf "%d", $1 * 1000 }')")
  cpus+=("$(tail -n 1 time.txt | awk '{ printf "%d", ($2 + $3) * 1000 }')")
done
grep -q 'missing/shot.png: cannot be written' err.txt || { cat err.txt; exit 1; }
summary() {
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -n | xargs)
  echo "median $(echo "$sorted" | cut -d' ' -f3) ms, worst $(echo "$sorted" | cut -d' ' -f5) ms"
}
echo "$count screenshot options checked: wall $(summary "${walls[@]}"); processor $(summary "${cpus[@]}")"
