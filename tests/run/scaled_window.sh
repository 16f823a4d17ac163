#!/usr/bin/env bash
# The picture as a real X window shows it, drawn on the processor (Xvfb has
# no graphics processor): at its own size the window shows exactly the
# picture a screenshot saves; doubled by Ctrl+2, every pixel becomes a 2x2
# square, and the window moves to stay wholly on the screen; full screen on
# 1920x1080 it is doubled and centred on black, and with --scale-mode
# nearest it fills the height, 1440x1080. The title screen, which stands
# still after its first second, is what is shown.
# Then the same under a window manager (openbox), as players have it:
# Ctrl+2 beside the screen's edge keeps the window and its frame on the
# screen; F11 and Alt+Enter switch to full screen and back; a window that
# the manager resizes shows the picture scaled as --scale-mode says; and a
# replay of a round switched between window and full screen meanwhile
# keeps its checksums, stats and trace. Where the screen leaves too little
# room, Ctrl+2 keeps the window at its size and says so in one line.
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
wm_pid=""

cleanup() {
  stop_started "$game_pid"
  stop_started "$wm_pid"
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
window_tools fail xprop openbox

# -nocursor: the window manager gives the screen a pointer, drawn over the
# windows in the screen file.
start_x_screen_file "$work" 1920x1080x24 -nocursor || fail "Xvfb did not start"
unset SDL_RENDER_DRIVER

# The title screen for half a minute with Ctrl+2 held from frame 100 to 105
# (ended by SIGTERM once checked: a slow sanitizer build must not reach its
# end first); and for three seconds.
cat >"$work/doubled.txt" <<'EOF'
hatakebuster-replay 1
seed 3
100 +ctrl
100 +2
105 -2
105 -ctrl
end 1800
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
# on_screen ID X,Y,W,H: the window and the frame round it (the manager's
# _NET_FRAME_EXTENTS, none without a manager) lie wholly on the 1920x1080
# screen.
on_screen() {
  local left=0 right=0 top=0 bottom=0 x y w h extents
  IFS=, read -r x y w h <<<"$2"
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -oE '[0-9]+, [0-9]+, [0-9]+, [0-9]+$')
  [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
  ((x - left >= 0 && y - top >= 0 && x + w + right <= 1920 && y + h + bottom <= 1080)) ||
    fail "the window at $2 with its frame ($left, $right, $top, $bottom) leaves the 1920x1080 screen"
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
# Centred at 640,300, it would grow past the screen's bottom edge: it moves
# up instead.
doubled=$(window 1280 960)
on_screen "$(window_id)" "$doubled"
shows doubled "$doubled" 0,0,1280,960
kill -TERM "$game_pid"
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
# --- under a window manager -------------------------------------------------
# start_wm PROPERTY PATTERN OPTION...: openbox with OPTION..., waited for
# until the root window's PROPERTY shows PATTERN; sets wm_pid.
start_wm() {
  local property=$1 pattern=$2 i
  shift 2
  openbox --sm-disable "$@" >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for ((i = 0; i < 100; i++)); do
    xprop -root "$property" 2>/dev/null | grep -q "$pattern" && break
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
    sleep 0.1
  done
}
step="window manager"
start_wm _NET_SUPPORTING_WM_CHECK 'window id'
# The title screen for a minute, Ctrl+2 at 4 s.
printf 'hatakebuster-replay 1\nseed 3\n240 +ctrl\n240 +2\n245 -2\n245 -ctrl\nend 3600\n' \
  >"$work/wm.txt"
launch wm.txt --windowed
id=$(window_id)
window 640 480 >/dev/null
# Where the window was found too low for a doubled one: its bottom 200
# pixels went off a 1920x1080 screen.
xdotool windowmove "$id" 641 320 || fail "cannot move the window"
step="Ctrl+2 near the edge, with a frame"
doubled=$(window 1280 960)
on_screen "$id" "$doubled"
shows wm-doubled "$doubled" 0,0,1280,960
for keys in F11 alt+Return; do
  step="$keys: full screen"
  xdotool key "$keys" || fail "xdotool key $keys"
  shows "wm-full-$keys" "$(window 1920 1080)" 320,60,1280,960
  step="$keys: the window again"
  xdotool key "$keys" || fail "xdotool key $keys"
  doubled=$(window 1280 960)
  on_screen "$id" "$doubled"
  shows "wm-window-$keys" "$doubled" 0,0,1280,960
done
step="resized by the window manager, integer"
xdotool windowsize "$id" 1000 700 || fail "cannot resize the window"
shows wm-resized-integer "$(window 1000 700)" 180,110,640,480
kill -TERM "$game_pid"
finish

step="resized by the window manager, nearest"
launch wm.txt --windowed --scale-mode nearest
id=$(window_id)
window 640 480 >/dev/null
xdotool windowsize "$id" 1000 700 || fail "cannot resize the window"
shows wm-resized-nearest "$(window 1000 700)" 33,0,933,700
kill -TERM "$game_pid"
finish

# A round recorded headless, with its state checks, replayed in a window
# that is switched to full screen and back four times meanwhile: it keeps
# its checks (status 3 otherwise) and gives the same stats and trace.
step="a round switched to full screen and back"
{
  printf 'hatakebuster-replay 1\nseed 11\n'
  {
    printf '240 +z\n241 -z\n600 +up\n660 -up\n'
    for ((f = 420; f < 1000; f += 9)); do printf '%d +z\n%d -z\n' "$f" "$((f + 1))"; done
  } | sort -s -n -k1,1
  echo "end 1020"
} >"$work/round-in.txt"
(cd "$work" && "$game" --headless --replay round-in.txt --record round.txt --stats \
  --trace round-headless.trace >round-headless.out) || fail "the headless round ended with status $?"
launch round.txt --windowed --stats --trace round-window.trace
window_id >/dev/null
for keys in F11 F11 alt+Return alt+Return; do
  sleep 2
  xdotool key "$keys" || fail "xdotool key $keys"
done
finish
cmp -s "$work/game.out" "$work/round-headless.out" ||
  fail "the round's stats differ: $(cat "$work/game.out") in the window, $(cat "$work/round-headless.out") headless"
cmp -s "$work/round-window.trace" "$work/round-headless.trace" || fail "the round's trace differs"

# A screen whose panels leave too little for a doubled window and its frame
# (openbox's margins: 1920x900 free of 1920x1080): Ctrl+2 leaves the window
# at its size, on the screen, and says so in one line.
step="Ctrl+2 where doubled does not fit"
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
sed 's|<top>0</top>|<top>180</top>|' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
start_wm _NET_WORKAREA '0, 180, 1920, 900' --config-file "$work/rc.xml"
launch wm.txt --windowed
id=$(window_id)
for ((i = 0; i < 150; i++)); do
  grep -q 'does not fit' "$work/game.err" && break
  sleep 0.1
done
said=$(grep -vE '^ALSA lib|no sound device' "$work/game.err")
[ "$(wc -l <<<"$said")" -eq 1 ] &&
  grep -q '^hatakebuster: the window at 2 times .* does not fit the 1920x900 .* at 1 times$' <<<"$said" ||
  fail "Ctrl+2 said: $said"
kept=$(window 640 480)
on_screen "$id" "$kept"
shows wm-not-doubled "$kept" 0,0,640,480
kill -TERM "$game_pid"
finish
echo "scaled window: all checks passed"
