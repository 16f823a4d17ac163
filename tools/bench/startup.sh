#!/usr/bin/env bash
# How long the game takes to start, from its frame log (--frame-log): the
# processor time from exec to the first frame of the game, headless (drawing
# into memory, with the SDL media layer); and in a window (a private Xvfb,
# the full-screen question answered by --windowed) the wall time from exec to
# the loading picture and to the first frame. Medians of several runs.
#
#   startup.sh GAME [RUNS]          (default 5 runs)
set -u
game=$(realpath "$1")
# shellcheck source=../x_server.bash
source "$(dirname "$(realpath "$0")")/../x_server.bash"
runs=${2:-5}
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  stop_started "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
printf 'hatakebuster-replay 1\nseed 1\nend 1\n' >"$work/run.txt"

# field LOG PRESENT COLUMN: a column of one present's line.
field() { awk -v p="$2" -v c="$3" 'NR > 1 && $1 == p { print $c }' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Headless: the screenshot of frame 1 makes the SDL media layer draw (and
# load everything) without holding up the first frame.
for ((i = 0; i < runs; i++)); do
  (cd "$work" && "$game" --headless --replay run.txt --screenshot 1:shot.png \
    --frame-log "head$i.txt" >/dev/null 2>&1)
  field "$work/head$i.txt" 1 6
done | median | awk '{ printf "headless: %.1f ms of CPU from exec to the first frame\n", $1 / 1000 }'

if ! command -v Xvfb >/dev/null; then
  echo "window: skipped (no Xvfb)"
  exit 0
fi
start_private_x "$work" 1280x1024x24 || {
  echo "window: Xvfb did not start: $(cat "$work/xvfb.log")"
  exit 1
}
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%6N)
  (cd "$work" && exec "$game" --windowed --replay run.txt --frame-log "win$i.txt" >/dev/null 2>&1)
  echo "$(($(field "$work/win$i.txt" 0 3) - start)) $(($(field "$work/win$i.txt" 1 3) - start))" \
    "$(field "$work/win$i.txt" 0 6) $(field "$work/win$i.txt" 1 6)"
done >"$work/window.txt"
for column in 1 2 3 4; do cut -d' ' -f"$column" "$work/window.txt" | median; done | paste -sd' ' |
  awk '{ printf "window: loading picture %.1f ms after exec (%.1f ms of CPU), first frame %.1f ms (%.1f ms of CPU)\n", $1 / 1000, $3 / 1000, $2 / 1000, $4 / 1000 }'
