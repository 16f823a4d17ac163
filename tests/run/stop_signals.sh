#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP end a headless run, with or without pictures, as
# closing the window does: exit status 0, the stats, a whole trace and a
# recording that replays to the same state. A signal in the middle of a run
# that saves again and again leaves a whole settings file and no temporary
# one. A signal ignored from the start (nohup) stays ignored.
set -u
here=$(cd "$(dirname "$0")" && pwd)
game="$1"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
# Job control: background runs keep the default SIGINT instead of ignoring it.
set -m
source "$here/support/checks.bash"

# await_handlers PID: wait until the game catches SIGHUP, SIGINT and SIGTERM
# (the signal mask it shows in /proc), which it does before its first frame.
await_handlers() {
  local i caught
  for ((i = 0; i < 600; i++)); do
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    # Bits 0 (SIGHUP), 1 (SIGINT) and 14 (SIGTERM).
    [ -n "$caught" ] && (((16#$caught & 0x4003) == 0x4003)) && return 0
    sleep 0.05
  done
  return 1
}

# running PID FILE: wait until FILE exists (or the game is gone).
running() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -e "$2" ] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

for media in none pictures; do
  extra=()
  # A screenshot draws every frame off screen; the one of frame 0 shows that
  # the frames have begun.
  [ "$media" = pictures ] && extra=(--screenshot 0:first.png)
  for signal in INT TERM HUP; do
    dir="$media-$signal"
    mkdir "$dir"
    (cd "$dir" && exec "$game" --headless --stats --trace trace.txt --record rec.txt "${extra[@]}" \
      >stats.json 2>err.txt) &
    pid=$!
    await_handlers "$pid" || fail "$dir: the game never took its signal handlers"
    if [ "$media" = pictures ]; then
      running "$pid" "$dir/first.png" || fail "$dir: no frame ran"
    else
      sleep 0.2  # without a picture, start-up is a matter of microseconds
    fi
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "$dir: SIG$signal ended the run with status $status: $(cat "$dir/err.txt")"
    [ -s "$dir/err.txt" ] && fail "$dir: said something: $(cat "$dir/err.txt")"
    grep -qE '^\{"frames":[0-9]+,.*\}$' "$dir/stats.json" || fail "$dir: no stats: $(cat "$dir/stats.json")"
    grep -q '^-1 play bgmTitle$' "$dir/trace.txt" || fail "$dir: the trace lacks its start"
    [ -z "$(tail -c 1 "$dir/trace.txt")" ] || fail "$dir: the trace ends mid-line"
    tail -n 1 "$dir/rec.txt" | grep -qE '^end [0-9]+$' || fail "$dir: the recording has no end"
    # The recording replays to the same state, frame for frame.
    (cd "$dir" && "$game" --verify rec.txt >verified.json 2>verify.txt) ||
      fail "$dir: the recording does not replay: $(cat "$dir/verify.txt")"
    frames=$(grep -oE '"frames":[0-9]+' "$dir/stats.json")
    grep -q "$frames," "$dir/verified.json" || fail "$dir: its replay ran $(cat "$dir/verified.json"), not $frames"
  done
done

# A signal while the game saves the settings over and over: the file is
# whole, and no temporary file is left.
options_loop 1000000 >saves.txt
mkdir saving
(cd saving && exec "$game" --headless --replay ../saves.txt --stats >stats.json 2>err.txt) &
pid=$!
for ((i = 0; i < 600; i++)); do
  [ -e saving/system ] && break
  sleep 0.05
done
[ -e saving/system ] || fail "the saving run never saved"
await_handlers "$pid" || fail "the saving run never took its signal handlers"
kill -s TERM "$pid"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "a signal while saving: status $status"
[ "$(stat -c %s saving/system)" -eq 12 ] || fail "the settings file has $(stat -c %s saving/system) bytes"
[ "$(ls -A saving | sort | xargs)" = "err.txt stats.json system" ] || fail "left after the signal: $(ls -A saving)"

# Under nohup SIGHUP is ignored from the start, and stays so.
mkdir nohup
(cd nohup && exec nohup "$game" --headless --stats >stats.json 2>err.txt) &
pid=$!
await_handlers_except_hup() {
  local i caught
  for ((i = 0; i < 600; i++)); do
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$caught" ] && (((16#$caught & 0x4002) == 0x4002)) && return 0
    sleep 0.05
  done
  return 1
}
await_handlers_except_hup "$pid" || fail "the nohup run never took its signal handlers"
kill -s HUP "$pid"
kill -0 "$pid" 2>/dev/null || fail "SIGHUP ended a run under nohup"
kill -s INT "$pid"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "SIGINT after an ignored SIGHUP: status $status"
grep -q '"frames":' nohup/stats.json || fail "no stats after SIGINT under nohup"

[ "$failures" -eq 0 ] && echo "stop signals end every headless run as closing the window does"
exit "$failures"
