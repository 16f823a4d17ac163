#!/usr/bin/env bash
# The real game in a real X window: a private Xvfb server, the binary started
# with no options, the full-screen question answered "No" with the keyboard,
# and the game driven by key presses through the title menu, the options
# screen, a round (move, fire, pause, resume) and Escape. The picture is read
# back from the X screen at each step, and the settings file is checked
# afterwards. Then a short windowed run is recorded and its recording
# replayed headless twice: both replays pass the run's state checks, and they
# and the windowed run itself give the same stats and trace. Last, SIGTERM
# closes a window as its close button does.
#
# Usage: bash real_window.sh /path/to/hatakebuster
# Screens of a few steps, the screen of a failed check (fail-N.png) and the
# recorded run's files are kept under $HB_BUILD_DIR/real_window/.
set -u
game="$1"
here=$(cd "$(dirname "$0")" && pwd)
xs="$here/xscreen.py"
# shellcheck source=../../tools/x_server.bash
source "$here/../../tools/x_server.bash"
out_dir="${HB_BUILD_DIR:-$PWD}/real_window"
rm -rf "$out_dir"
mkdir -p "$out_dir"
work=$(mktemp -d)
xvfb_pid=""
game_pid=""
step="start-up"

cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    kill "$game_pid" 2>/dev/null
    sleep 0.5
    kill -9 "$game_pid" 2>/dev/null
  fi
  stop_started "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL [$step, ${SECONDS} s in]: $*"
  for f in "$work"/*/game.err "$work"/xvfb.log; do
    [ -s "$f" ] && { echo "--- $f:"; grep -v '^ALSA lib' "$f" | tail -n 20; }
  done
  exit 1
}

window_tools fail
[ -x "$game" ] || fail "no game binary at $game"

# --- X server ---------------------------------------------------------------
start_x_screen_file "$work" 800x600x24 ||
  fail "Xvfb did not start within 10 s: $(cat "$work/xvfb.log")"
[ -f "$fb" ] || fail "Xvfb keeps no screen file at $fb"
echo "Xvfb on $DISPLAY"

# --- helpers ----------------------------------------------------------------
origin="0,0"
shots=0

# see TIMEOUT CONDITION...: wait until the game's picture shows all conditions
# at once (xscreen.py gives the condition syntax); fail otherwise.
see() {
  local timeout=$1
  shift
  shots=$((shots + 1))
  "$py" "$xs" wait "$fb" --origin "$origin" --timeout "$timeout" --label "$step" \
    --png "$out_dir/fail-$shots.png" "$@" || fail "the picture did not show what it should (above)"
}

# digest BOX: a digest of the game picture's pixels in BOX (X0,Y0,X1,Y1).
digest() {
  "$py" "$xs" digest "$fb" --origin "$origin" "$1" || fail "cannot read the screen"
}

# snap NAME: keep the current screen as NAME.png in the output folder.
snap() { "$py" "$xs" png "$fb" "$out_dir/$1.png" || true; }

# hold KEY SECONDS: a real key press of the given length.
hold() {
  xdotool keydown "$1" || fail "xdotool keydown $1"
  sleep "$2"
  xdotool keyup "$1" || fail "xdotool keyup $1"
  sleep 0.05
}
press() { hold "$1" 0.08; }

# press_until KEY CONDITION...: press KEY and wait until the conditions hold;
# a press the game did not take (its input still closed) is tried again, up
# to three presses.
press_until() {
  local key=$1 attempt
  shift
  for attempt in 1 2 3; do
    press "$key"
    "$py" "$xs" wait "$fb" --origin "$origin" --timeout 2.5 "$@" >/dev/null && return 0
  done
  see 1 "$@"
}

# begin STEP: name the step that failure messages point at, and log it.
begin() {
  step=$1
  printf '[%3d s] %s\n' "$SECONDS" "$step"
}

running() { [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; }

# await_exit SECONDS: wait for the game to end; sets game_status.
await_exit() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    running || break
    sleep 0.1
  done
  running && fail "the game is still running $1 s later"
  wait "$game_pid"
  game_status=$?
  game_pid=""
}

# launch DIR ARGS...: start the game in DIR; sets game_pid.
launch() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && exec "$game" "$@" >game.out 2>game.err) &
  game_pid=$!
}

# await_window: wait for the game's 640x480 window; sets win and origin, and
# checks the window's title.
await_window() {
  local i info="" candidate
  win=""
  # The first 640x480 window that is shown; one that is replaced before it
  # is shown (the game may make its window twice while starting) is skipped.
  for ((i = 0; i < 300; i++)); do
    running || fail "the game ended before its window appeared"
    for candidate in $(xwininfo -root -tree 2>/dev/null | grep -E ' 640x480[+-]' | awk '{print $1}'); do
      info=$(xwininfo -id "$candidate" 2>/dev/null) || continue
      if grep -q 'Map State: IsViewable' <<<"$info"; then
        win=$candidate
        break 2
      fi
    done
    sleep 0.1
  done
  [ -n "$win" ] || fail "no 640x480 window shown within 30 s; windows: $(xwininfo -root -tree | grep 0x)"
  local x y
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  origin="$x,$y"
  local title
  title=$(xdotool getwindowname "$win")
  [ "$title" = "ハタケバスター" ] || fail "the window's title is \"$title\", not \"ハタケバスター\""
  # Without a window manager the window takes the focus itself once it is
  # shown; if it has not within 5 s, give it the focus.
  for ((i = 0; i < 50; i++)); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((win))" ] && break
    sleep 0.1
  done
  if [ "$(xdotool getwindowfocus 2>/dev/null)" != "$((win))" ]; then
    xwininfo -id "$win" | grep -q 'Map State: IsViewable' || fail "the game window is not shown"
    xdotool windowfocus --sync "$win" || fail "cannot give the game window the focus"
  fi
  echo "game window $win at $origin, titled \"$title\""
}

# The pictures the checks look for, in game coordinates.
grey="225,225,225"
bar="128,128,200"
dark="128,128,128"
light="200,200,200"
mask="1,30,120"
# Title menu: the frame round (256,256)-(404,348) (dark 2 px, light 4 px,
# dark 2 px), the grey box (260,260)-(400,344), one 28-pixel bar a row. The
# labels stay left of x 370.
title_frame=(252,300=$dark 255,300=$light 258,300=$dark 406,300=$dark 403,300=$light
             330,253=$dark 330,255=$light 330,351=$dark 330,347=$light)
title_row() {  # title_row N: conditions for the bar on row N, grey on the others
  local r out=()
  for r in 0 1 2; do
    local y0=$((260 + r * 28)) y1=$((288 + r * 28))
    if [ "$r" -eq "$1" ]; then out+=("370,$y0,400,$y1=$bar"); else out+=("370,$y0,400,$y1=$grey"); fi
  done
  echo "${out[@]}"
}
# Options menu: the frame round (236,276)-(424,364), the grey box
# (240,280)-(420,360), a bar 100 wide and 24 high under the cursor's label.
options_frame=(233,320=$dark 235,320=$light 238,320=$dark 426,320=$dark 423,320=$light
               380,273=$dark 380,275=$light 380,367=$dark 380,363=$light)
options_row() {
  local r out=()
  for r in 0 1 2; do
    local y0=$((280 + r * 28))
    if [ "$r" -eq "$1" ]; then out+=("332,$y0,340,$((y0 + 24))=$bar"); else out+=("332,$y0,340,$((y0 + 24))=$grey"); fi
  done
  echo "${out[@]}"
}
# Values of the options rows, drawn from x 340.
se_value=340,280,420,304
bgm_value=340,308,420,332
set_value=340,336,420,360
# Play field: the dark-blue frame of 5 pixels round the screen, and the grey
# HUD panel (a spot clear of its texts).
border=(0,0,5,480=$mask 635,0,640,480=$mask 0,0,640,5=$mask 0,475,640,480=$mask
        20,52,70,72=220,220,220)
hud_time=80,50,240,76
hud_score=20,20,236,46
whole=0,0,640,480

# change_value KEY BOX: press KEY and see the value drawn in BOX change.
change_value() {
  local before
  before=$(digest "$2")
  press_until "$1" "$2!$before"
}

# --- 1. the game with no options -------------------------------------------
main="$work/main"
begin "full-screen question"
launch "$main"
box=""
for ((i = 0; i < 300; i++)); do
  running || fail "the game ended before asking (status: see game.err)"
  # The question box is the first window the game opens, captioned with the
  # game's name; xdotool's search does not see it, xwininfo does.
  for box in $(xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' | grep -v ' 640x480[+-]' | awk '{print $1}'); do
    xwininfo -id "$box" 2>/dev/null | grep -q 'Map State: IsViewable' && break 2
  done
  box=""
  sleep 0.1
done
[ -n "$box" ] || fail "no window captioned \"ハタケバスター\" asked the full-screen question within 30 s"
echo "full-screen question in window $box"
# Escape picks "No". A key sent before the box listens is lost: send again
# until the box has gone.
# The X server may give the game's window the box's old id at once, so a
# 640x480 window under that id means the box has gone too: no Escape for it.
box_open() {
  local info
  info=$(xwininfo -id "$box" 2>/dev/null) || return 1
  ! grep -qE 'Width: 640$' <<<"$info" || ! grep -qE 'Height: 480$' <<<"$info"
}
for ((i = 0; i < 20; i++)); do
  xdotool key --window "$box" Escape 2>/dev/null
  sleep 0.5
  box_open || break
done
box_open && fail "the full-screen question box did not take Escape"

begin "game window"
await_window

begin "title menu"
see 30 "${title_frame[@]}" $(title_row 0)
press_until Down $(title_row 1)

begin "options screen"
press z
see 15 "${options_frame[@]}" $(options_row 0)
snap options
# SE: down three steps and up one, each press one step.
for key in Left Left Left Right; do change_value "$key" "$se_value"; done
press_until Down $(options_row 1)
change_value Left "$bgm_value"
press_until Down $(options_row 2)
change_value z "$set_value"
change_value z "$set_value"
begin "leaving the options screen"
press x
see 15 "${title_frame[@]}" $(title_row 1)
settings="$main/system"
[ -f "$settings" ] || fail "no settings file \"system\" after leaving the options screen with X"
[ "$(stat -c %s "$settings")" -eq 12 ] || fail "the settings file has $(stat -c %s "$settings") bytes, not 12"
read -r se bgm set < <(od -An -v -td4 --endian=little "$settings")
[ "$se $bgm $set" = "98 99 2" ] ||
  fail "settings file holds SE $se, BGM $bgm, SE SET $set; want 98, 99, 2 (SE 100, 3 x Left, 1 x Right; BGM 1 x Left; SE SET 2 x Z)"

begin "title menu after the options"
press_until Up $(title_row 0)

begin "round intro"
press z
see 20 "${border[@]}"
snap play-intro
begin "round clock"
t0=$(digest "$hud_time")
see 20 "$hud_time!$t0"   # the seconds left count down: the round runs

begin "moving the cannon"
# The cannon sits at the middle of the rail; Up takes it to the top, where
# it shows just below the HUD panel. Up is held until it is seen there.
low=40,210,100,280
high=40,84,100,120
low0=$(digest "$low")
high0=$(digest "$high")
xdotool keydown Up
"$py" "$xs" wait "$fb" --origin "$origin" --timeout 10 "$low!$low0" "$high!$high0" >/dev/null
sleep 0.3
xdotool keyup Up
see 1 "$low!$low0" "$high!$high0"
begin "firing"
s0=$(digest "$hud_score")
press_until z "$hud_score!$s0"   # the first shot brings the projected score
press z
hold Down 0.5
press z
snap play

begin "pause"
# "きゅうけい" is drawn in black over the middle of the field while paused:
# some 3000 black pixels there, none while the round runs.
caption=200,240,440,300
see 5 "$caption~0,0,0<300"
press space
see 8 "$caption~0,0,0>=1500" "still:$whole:1.2"   # the caption shows, nothing moves
paused=$(digest "$whole")
snap paused
begin "resume"
press space
see 8 "$caption~0,0,0<300" "$whole!$paused"
see 8 "$hud_time!$(digest "$hud_time")"   # the clock runs again

begin "Escape"
press Escape
await_exit 15
[ "$game_status" -eq 0 ] || fail "the game ended with status $game_status after Escape"
[ -e "$main/破壊録" ] && fail "Escape in the middle of a round wrote the record file"
read -r se bgm set < <(od -An -v -td4 --endian=little "$settings")
[ "$se $bgm $set" = "98 99 2" ] || fail "the settings file changed after the options screen was left: $se $bgm $set"
# Without a sound card the game says so in one line; ALSA's own probing of
# the cards stays off the terminal.
grep -q '^ALSA lib' "$main/game.err" && fail "ALSA's probing reached stderr: $(grep -c '^ALSA lib' "$main/game.err") lines"
[ "$(grep -vc 'hatakebuster: no sound device' "$main/game.err")" -eq 0 ] ||
  fail "the game said more than that it has no sound device: $(cat "$main/game.err")"
echo "title, options, round, pause and Escape in a real window: ok"

# --- 2. a windowed run recorded, then replayed headless ---------------------
rec="$work/rec"
begin "recorded run"
launch "$rec" --windowed --seed 4242 --record rec.txt --stats --trace trace.txt
await_window
see 30 "${title_frame[@]}" $(title_row 0)
press_until Down $(title_row 1)
press_until Up $(title_row 0)
press z
see 20 "${border[@]}"
t0=$(digest "$hud_time")
see 20 "$hud_time!$t0"
hold Up 0.3
press z
hold Down 0.6
press z
press z
press space
see 8 "$caption~0,0,0>=1500"
press space
press z
press Escape
await_exit 15
[ "$game_status" -eq 0 ] || fail "the recorded run ended with status $game_status"
for f in rec.txt trace.txt game.out; do
  [ -s "$rec/$f" ] || fail "the recorded run wrote no $f"
done
grep -q ' +esc$' "$rec/rec.txt" || fail "the recording lacks the Escape that ended the run"
# The state checks the windowed run wrote hold its headless replays to it
# frame by frame.
grep -qE '^0 check [0-9a-f]{16}$' "$rec/rec.txt" || fail "the recording carries no state checks"
grep -q ' scene ScenePlay$' "$rec/trace.txt" || fail "the recorded run never reached the round"
grep -q ' play sndFire$' "$rec/trace.txt" || fail "the recorded run fired no potato"

begin "replays"
for r in r1 r2; do
  mkdir -p "$work/$r"
  (cd "$work/$r" && "$game" --headless --replay ../rec/rec.txt --stats --trace trace.txt >game.out 2>game.err) ||
    fail "replay $r exited with status $?"
done
cp "$rec/rec.txt" "$rec/game.out" "$rec/trace.txt" "$out_dir/" 2>/dev/null
cmp -s "$work/r1/game.out" "$work/r2/game.out" || fail "two replays give different stats"
cmp -s "$work/r1/trace.txt" "$work/r2/trace.txt" || fail "two replays give different traces"
cmp -s "$rec/game.out" "$work/r1/game.out" ||
  fail "the replay's stats differ from the windowed run's: $(cat "$rec/game.out") vs $(cat "$work/r1/game.out")"
diff -u "$rec/trace.txt" "$work/r1/trace.txt" >"$out_dir/trace.diff" ||
  fail "the replay's trace differs from the windowed run's (see $out_dir/trace.diff)"
echo "recorded windowed run and its replays agree: $(cat "$rec/game.out")"

# --- 3. a signal closes the window as its close button does -----------------
sig="$work/sig"
begin "SIGTERM to the window"
launch "$sig" --windowed --seed 77 --record rec.txt --stats
await_window
see 30 "${title_frame[@]}" $(title_row 0)
kill -TERM "$game_pid"
await_exit 15
[ "$game_status" -eq 0 ] || fail "SIGTERM ended the windowed game with status $game_status"
grep -q '^{"frames":' "$sig/game.out" || fail "no stats after SIGTERM: $(cat "$sig/game.out")"
tail -n 1 "$sig/rec.txt" | grep -qE '^end [0-9]+$' || fail "no whole recording after SIGTERM"
echo "real window: all checks passed"
