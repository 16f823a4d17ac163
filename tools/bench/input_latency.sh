#!/usr/bin/env bash
# Input latency of the real game in a window of a private Xvfb: key presses
# sent through XTEST while the title screen stands idle, and the time from
# each key going down to the return of the present that first shows it,
# from the game's frame log (input_latency.py tells how).
#
#   input_latency.sh GAME [--keys N] [--load N] [--keep DIR]
#     --keys N    key presses (default 300, about 35 s)
#     --load N    N busy processes compete for the processor
#     --keep DIR  keep the frame log and the send times there
set -u
game=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../x_server.bash
source "$here/../x_server.bash"
keys=300
load=0
keep=""
while (($#)); do
  case $1 in
    --keys) keys=$2; shift ;;
    --load) load=$2; shift ;;
    --keep) keep=$2; shift ;;
    *) echo "input_latency.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
busy=()
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
  stop_started "$game_pid"
  stop_started "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

start_private_x "$work" 1280x1024x24 || { echo "Xvfb did not start" >&2; exit 1; }
for ((i = 0; i < load; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
(cd "$work" && exec "$game" --windowed --frame-log frames.txt >game.out 2>game.err) &
game_pid=$!
# The window, shown and focused (without a window manager it takes the focus
# itself), and the title menu open to keys: two seconds in.
for ((i = 0; i < 100; i++)); do
  xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' | grep -q ' 640x480[+-]' && break
  sleep 0.1
done
sleep 2
/usr/bin/env python3 "$here/input_latency.py" send "$keys" "$work/sent.txt" || exit 1
kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || { echo "the game ended with status $status: $(cat "$work/game.err")" >&2; exit 1; }
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work/frames.txt" "$work/sent.txt" "$keep/"
echo "load $load:"
/usr/bin/env python3 "$here/input_latency.py" report "$work/frames.txt" "$work/sent.txt"
