#!/usr/bin/env bash
# The game in a real X window (a private Xvfb, so drawn on the processor):
# what a frame costs and how evenly the frames come, from the game's own
# frame log (--frame-log), summed up by frame_log.py.
#
#   window_bench.sh GAME [options]
#     --fullscreen          full screen (the window is given the whole screen,
#                           as a window manager would)
#     --scale-mode MODE     integer (default), nearest or smooth
#     --screen WxH          the X screen (default 1920x1080)
#     --frames N            length of the run in frames (default 1800, 30 s)
#     --load N              N busy processes compete for the processor
#     --replay FILE         play this replay instead of the busy round
#     --floor               then, under the same load, the game's pacing with
#                           no game in it (tools/bench/pacing_floor): what
#                           this machine itself allows
#     --keep DIR            keep the frame logs and stats there
#
# The default replay starts a round at once and fires every 6 frames with
# the cannon moving; the summary looks at the frames from the round's start
# (present 400) on. It prints frame_log.py's summary, the X server's own
# processor time per frame (what drawing the window costs it), and checks
# that the run's stats are those of the same replay run headless without
# pictures (--verify), whatever frames were skipped.
set -u
game=$(realpath "$1")
shift
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../x_server.bash
source "$here/../x_server.bash"
fullscreen=0
mode=integer
screen=1920x1080
frames=1800
load=0
replay=""
keep=""
floor=0
while (($#)); do
  case $1 in
    --fullscreen) fullscreen=1 ;;
    --scale-mode) mode=$2; shift ;;
    --screen) screen=$2; shift ;;
    --frames) frames=$2; shift ;;
    --load) load=$2; shift ;;
    --replay) replay=$(realpath "$2"); shift ;;
    --keep) keep=$2; shift ;;
    --floor) floor=1 ;;
    *) echo "window_bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

work=$(mktemp -d)
xvfb_pid=""
busy=()
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
  stop_started "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

if [ -z "$replay" ]; then
  replay=$work/busy.txt
  {
    echo "hatakebuster-replay 1"
    echo "seed 99"
    {
      echo "2 +z"
      echo "3 -z"
      for ((f = 400; f < frames; f += 6)); do echo "$f +z"; echo "$((f + 1)) -z"; done
      for ((f = 420; f < frames; f += 120)); do
        echo "$f +up"; echo "$((f + 50)) -up"; echo "$((f + 60)) +down"; echo "$((f + 110)) -down"
      done
    } | sort -s -n -k1,1
    echo "end $frames"
  } >"$replay"
fi

start_private_x "$work" "${screen}x24" || {
  echo "window_bench.sh: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
}

for ((i = 0; i < load; i++)); do
  (while :; do :; done) &
  busy+=($!)
done

# The X server's processor time so far, in clock ticks.
xcpu() { awk '{print $14 + $15}' "/proc/$xvfb_pid/stat"; }

options=(--replay "$replay" --stats --frame-log "$work/frames.txt" --scale-mode "$mode")
if ((fullscreen)); then options+=(--fullscreen); else options+=(--windowed); fi
x0=$(xcpu)
(cd "$work" && exec "$game" "${options[@]}" >stats.json 2>game.err) &
game_pid=$!
if ((fullscreen)); then
  # No window manager here: give the window the screen as one would.
  for ((i = 0; i < 100; i++)); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' | awk '{print $1}' | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  xdotool windowmove "$id" 0 0 windowsize "$id" "${screen%x*}" "${screen#*x}"
fi
wait "$game_pid" || { echo "the game failed:"; cat "$work/game.err"; exit 1; }
x1=$(xcpu)

if ((floor)); then
  "$(dirname "$game")/tools/bench/pacing_floor" --frame-log "$work/floor.txt" --frames "$frames" \
    || { echo "pacing_floor failed"; exit 1; }
fi
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
busy=()
(cd "$work" && "$game" --verify "$replay" >verify.json 2>/dev/null)
echo "window_bench: $( ((fullscreen)) && echo "full screen $screen" || echo "window") mode $mode, load $load, $(nproc) cores, $frames frames"
python3 "$here/frame_log.py" "$work/frames.txt" --from 400
presents=$(($(wc -l <"$work/frames.txt") - 1))
echo "X server: $(awk -v t=$((x1 - x0)) -v n="$presents" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "%.3f", 1000 * t / hz / n }') ms of CPU per present"
if cmp -s "$work/stats.json" "$work/verify.json"; then
  echo "stats: the same as --verify"
else
  echo "stats DIFFER from --verify:"
  cat "$work/stats.json" "$work/verify.json"
fi
if ((floor)); then
  echo "the same pacing with no game, window or X server (pacing_floor):"
  python3 "$here/frame_log.py" "$work/floor.txt" --from 400 | grep -v '^cpu'
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp "$work/frames.txt" "$work/stats.json" "$work/verify.json" "$keep/"
  if ((floor)); then cp "$work/floor.txt" "$keep/"; fi
fi
