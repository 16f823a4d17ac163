#!/usr/bin/env bash
# The full-screen question under stop signals, on a private X server with the
# real question box: SIGTERM, SIGINT or SIGHUP while the box is up closes it
# and ends the game at once with status 0, its outputs written; SIGKILL of the
# game takes the box with it. No box and no helper process outlives the game.
#
# Usage: bash question_signals.sh /path/to/hatakebuster
set -u
game="$1"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/x_server.bash
source "$here/../../tools/x_server.bash"
source "$here/support/checks.bash"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  pkill -KILL -f "$work/hatakebuster" 2>/dev/null
  stop_started "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
# A copy under a name of its own, so that every process it starts (the box's
# helpers are forks of it) can be found by that name.
cp "$game" "$work/hatakebuster"
[ ! -e "$(dirname "$game")/hatakebuster-play" ] || cp "$(dirname "$game")/hatakebuster-play" "$work/"
ln -s "$(dirname "$game")/graph" "$(dirname "$game")/sound" "$work/" 2>/dev/null
cd "$work" || exit 1

if ! start_private_x "$work" 1024x768x24; then
  echo "FAIL: no X server could be started: $(cat "$work/xvfb.log")"
  exit 1
fi

# box_up: the id of the question's box once it is shown, within 30 s.
box_up() {
  local i box
  for ((i = 0; i < 300; i++)); do
    for box in $(xwininfo -root -tree 2>/dev/null | grep -F '"ハタケバスター"' | awk '{print $1}'); do
      xwininfo -id "$box" 2>/dev/null | grep -q 'Map State: IsViewable' && { echo "$box"; return 0; }
    done
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# gone WHAT: no window with the game's caption and no process of the game is
# left, within 5 s.
gone() {
  local i
  for ((i = 0; i < 50; i++)); do
    if ! xwininfo -root -tree 2>/dev/null | grep -qF '"ハタケバスター"' &&
      ! pgrep -f "$work/hatakebuster" >/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  fail "$1: left behind: $(pgrep -af "$work/hatakebuster") $(xwininfo -root -tree | grep -F '"ハタケバスター"')"
}

for signal in TERM INT HUP; do
  # A script's background job starts with SIGINT ignored, which the game
  # rightly keeps: give it the default.
  env --default-signal=INT "$work/hatakebuster" --stats --trace "trace-$signal.txt" >"stats-$signal.json" 2>"err-$signal.txt" &
  game_pid=$!
  if ! box_up >/dev/null; then
    fail "SIG$signal: no question box within 30 s: $(cat "err-$signal.txt")"
    kill -9 "$game_pid"
    continue
  fi
  kill -"$signal" "$game_pid"
  for ((i = 0; i < 50; i++)); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$game_pid" 2>/dev/null; then
    fail "SIG$signal while the question is up: the game still runs 5 s later"
    pkill -KILL -f "$work/hatakebuster"
  fi
  wait "$game_pid"
  status=$?
  [ "$status" -eq 0 ] || fail "SIG$signal while the question is up: status $status, not 0"
  grep -q '"frames":0' "stats-$signal.json" || fail "SIG$signal: the stats were not written: $(cat "stats-$signal.json")"
  [ -s "err-$signal.txt" ] && fail "SIG$signal: the game said: $(cat "err-$signal.txt")"
  gone "SIG$signal"
done

# Killed outright: the box goes with the game.
"$work/hatakebuster" >/dev/null 2>&1 &
game_pid=$!
if box_up >/dev/null; then
  kill -9 "$game_pid"
  wait "$game_pid" 2>/dev/null
  gone "SIGKILL"
else
  fail "SIGKILL: no question box within 30 s"
fi

[ "$failures" -eq 0 ] && echo "the question ends with the game, on any signal"
exit "$failures"
