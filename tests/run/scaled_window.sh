#!/usr/bin/env bash
# The picture as a real X window shows it, drawn on the processor (Xvfb has
# no graphics processor): at its own size the window shows exactly the
# picture a screenshot saves; doubled by Ctrl+2, every pixel becomes a 2x2
# square; full screen on 1920x1080 it is doubled and centred on black, and
# with --scale-mode nearest it fills the height, 1440x1080. The title
# screen, which stands still after its first second, is what is shown.
#
# Usage: bash scaled_window.sh /path/to/hatakebuster
# The screen of a failed check is kept as $HB_BUILD_DIR/scaled_window/*.png.
set -u
game="$1"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/x_server.bash
source "$here/../../tools/x_server.bash"
out_dir="${HB_BUILD_DIR:-$PWD}/scaled_window"
rm -rf "$out_dir"
mkdir -p "$out_dir"
work=$(mktemp -d)
xvfb_pid=""
game_pid=""

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
  fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL [$step]: $*"
  [ -s "$work/game.err" ] && grep -v '^ALSA lib' "$work/game.err" | tail -n 5
  exit 1
}

py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3) || py=python3
step="set-up"
for tool in Xvfb xdotool xwininfo "$py"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

mkdir -p "$work/fb"
start_private_x "$work" 1920x1080x24 -fbdir "$work/fb" || fail "Xvfb did not start"
unset SDL_RENDER_DRIVER
fb="$work/fb/Xvfb_screen0"

# The title screen for four seconds, with Ctrl+2 held from frame 100 to 105;
# and for three.
cat >"$work/doubled.txt" <<'EOF'
hatakebuster-replay 1
seed 3
100 +ctrl
100 +2
105 -2
105 -ctrl
end 240
EOF
printf 'hatakebuster-replay 1\nseed 3\nend 180\n' >"$work/title.txt"
(cd "$work" && "$game" --headless --replay title.txt --screenshot 90:title.png >/dev/null) ||
  fail "the headless screenshot failed"

# launch REPLAY ARGS...: the game on a replay; sets game_pid.
launch() {
  local replay=$1
  shift
  (cd "$work" && exec "$game" --replay "$replay" "$@" >game.out 2>game.err) &
  game_pid=$!
}
# window W H: waits for the game's window of that size; prints X,Y,W,H.
window() {
  local i id info
  for ((i = 0; i < 150; i++)); do
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"
    for id in $(xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' |
      grep -E " $1x$2[+-]" | awk '{print $1}'); do
      info=$(xwininfo -id "$id" 2>/dev/null) || continue
      grep -q 'Map State: IsViewable' <<<"$info" || continue
      echo "$(awk '/Absolute upper-left X/ {print $4}' <<<"$info"),$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info"),$1,$2"
      return 0
    done
    sleep 0.1
  done
  fail "no $1x$2 window within 15 s"
}
# window_id: the game's window.
window_id() {
  local i id=""
  for ((i = 0; i < 150; i++)); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' | awk '{print $1}' | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window"
  echo "$id"
}
# shows NAME WINDOW RECT: waits until WINDOW shows the title scaled into RECT.
shows() {
  "$py" "$here/scaled_check.py" "$fb" "$work/title.png" --window "$2" --rect "$3" \
    --timeout 8 --png "$out_dir/$1.png" || fail "the window does not show the picture as it should"
}
finish() {
  wait "$game_pid"
  local status=$?
  game_pid=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status"
}

step="window at 640x480"
launch doubled.txt --windowed
shows window "$(window 640 480)" 0,0,640,480
step="window doubled by Ctrl+2"
window 1280 960 >/dev/null
# It grows from where it was, past the screen's edge: bring it back.
xdotool windowmove "$(window_id)" 0 0 || fail "cannot move the window"
shows doubled "$(window 1280 960)" 0,0,1280,960
finish

# Without a window manager (as here) nothing gives a full-screen window the
# whole screen: the script does what the manager would.
for mode in integer nearest; do
  step="full screen, $mode"
  launch title.txt --fullscreen --scale-mode "$mode"
  id=$(window_id)
  xdotool windowmove "$id" 0 0 windowsize "$id" 1920 1080 || fail "cannot resize the window"
  if [ "$mode" = integer ]; then
    shows "full-$mode" "$(window 1920 1080)" 320,60,1280,960
  else
    shows "full-$mode" "$(window 1920 1080)" 240,0,1440,1080
  fi
  finish
done
echo "scaled window: all checks passed"
