#!/usr/bin/env bash
# The replay viewer in a real X window: the demo paused, sought by keys to
# a moment and stepped a frame forward and back shows exactly the picture
# that a plain replay's --screenshot saves of that frame (with the viewer's
# strip hidden by Tab); a click on the bar seeks; and a viewing sought about
# and then to the end gives the plain replay's stats and trace. A plain
# replay in a window (no viewer key) is the other window tests' business.
#
# Usage: bash replay_viewer.sh /path/to/hatakebuster
# The screens are kept as $HB_BUILD_DIR/replay_viewer/*.png.
set -u
game="$1"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/x_server.bash
source "$here/../../tools/x_server.bash"
source_dir="${HB_SOURCE_DIR:-$here/../..}"
out_dir="${HB_BUILD_DIR:-$PWD}/replay_viewer"
rm -rf "$out_dir"
mkdir -p "$out_dir"
work=$(mktemp -d)
xvfb_pid=""
game_pid=""

cleanup() {
  stop_started "$game_pid"
  stop_started "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL [$step]: $*"
  [ -s "$work/game.err" ] && grep -v '^ALSA lib' "$work/game.err" | tail -n 5
  exit 1
}

step="set-up"
window_tools fail
cp "$source_dir/dist/demo.replay" "$work/demo.replay" || fail "no dist/demo.replay"
start_x_screen_file "$work" 1024x768x24 -nocursor || fail "Xvfb did not start"
unset SDL_RENDER_DRIVER

step="plain screenshots"
(cd "$work" && "$game" --headless --replay demo.replay --screenshot 3000:f3000.png \
  --screenshot 3001:f3001.png --screenshot 4200:f4200.png >/dev/null) ||
  fail "the headless screenshots failed"
# Each run of the stats keeps its saved files in a folder of its own.
mkdir -p "$work/plain" "$work/viewed"
(cd "$work/plain" && "$game" --headless --replay ../demo.replay --stats --trace ../plain.trace \
  >../plain.stats) || fail "the plain replay failed"

# launch [FOLDER [OPTION...]]: the viewer on the demo, in FOLDER of $work.
launch() {
  local folder=${1:-.}
  shift
  (cd "$work/$folder" && exec "$game" --replay "$work/demo.replay" --windowed "$@" \
    >"$work/game.out" 2>"$work/game.err") &
  game_pid=$!
}
# window: waits for the game's 640x480 window; prints X,Y,W,H and sets win.
window() {
  local i id info
  for ((i = 0; i < 150; i++)); do
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"
    for id in $(xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' |
      grep -E " 640x480[+-]" | awk '{print $1}'); do
      info=$(xwininfo -id "$id" 2>/dev/null) || continue
      grep -q 'Map State: IsViewable' <<<"$info" || continue
      win=$id
      echo "$(awk '/Absolute upper-left X/ {print $4}' <<<"$info"),$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info"),640,480"
      return 0
    done
    sleep 0.1
  done
  fail "no 640x480 window within 15 s"
}
keys() {
  xdotool key --window "$win" --delay 120 "$@" || fail "xdotool key $*"
}
# shows NAME PICTURE: the window shows exactly PICTURE (the screen kept as NAME).
shows() {
  "$py" "$here/scaled_check.py" "$fb" "$work/$2" --window "$rect" --rect 0,0,640,480 \
    --timeout 10 --png "$out_dir/$1.png" || fail "the window does not show $2"
}
screen() {
  "$py" "$here/xscreen.py" png "$fb" "$out_dir/$1.png" || fail "cannot save the screen"
}

step="seek by keys"
launch
rect=$(window)
win=$(xwininfo -root -tree | grep -F '"ハタケバスター"' | grep -E " 640x480[+-]" | awk '{print $1}' | head -n 1)
sleep 1
# Paused, at the start, ten times 5 seconds on: frame 3000; the strip hidden.
keys space Home
keys Right Right Right Right Right Right Right Right Right Right
sleep 0.5
screen strip-3000
keys Tab
shows seek-3000 f3000.png
step="frame step"
keys period
shows step-3001 f3001.png
keys comma
shows back-3000 f3000.png
step="seek back and forward"
keys End Home Next Next
keys Left Right
# 0 + 30 s + 30 s - 5 s + 5 s = frame 3600; then ten frames back and ten on.
keys period period period period period period period period period period
keys comma comma comma comma comma comma comma comma comma comma
keys Right Right
shows seek-4200 f4200.png
step="a click on the bar"
# The strip shown again; a click at the bar's middle: the replay's middle.
keys Tab
x=${rect%%,*}
y=${rect#*,}
y=${y%%,*}
xdotool mousemove $((x + 320)) $((y + 469)) click 1 || fail "xdotool click"
sleep 0.5
screen strip-middle
keys Tab
(cd "$work" && "$game" --headless --replay demo.replay --screenshot 4200:middle.png >/dev/null) ||
  fail "the middle screenshot failed"
shows click-4200 middle.png
kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the viewer ended with status $status"

step="stats and trace"
launch viewed --stats --trace ../viewer.trace
rect=$(window)
sleep 0.5
keys space Next Next Next Home End
sleep 2
kill -TERM "$game_pid"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || fail "the viewer ended with status $status"
cmp -s "$work/plain.trace" "$work/viewer.trace" || fail "the trace differs from the plain replay's"
cmp -s "$work/plain.stats" "$work/game.out" || fail "the stats differ from the plain replay's"
echo "replay viewer: seeks, steps, the bar, stats and trace as a plain replay's"
