#!/usr/bin/env bash
# Bad command lines and replays are refused with a clear message and exit
# status 2, before anything runs or is written; no display gives one line and
# status 255.
set -u
game="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
expect() {  # expect STATUS PATTERN -- command...
  local status=$1 pattern=$2
  shift 3
  "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$status" ] || ! grep -q -- "$pattern" err.txt || [ "$(wc -l <err.txt)" -ne 1 ]; then
    echo "FAIL: $* -> status $got (want $status), stderr:"; cat err.txt
    failures=$((failures + 1))
  fi
}

expect 2 'unknown option "--bogus"' -- "$game" --bogus
expect 2 '--seed needs a whole number' -- "$game" --seed 12x
expect 2 'missing.txt: cannot open the replay file' -- "$game" --headless --replay missing.txt

printf 'hatakebuster-replay 1\nseed 1\n10 +z\n5 -z\nend 20\n' >bad.txt
expect 2 'bad.txt:4: frame 5 comes before' -- "$game" --headless --replay bad.txt --record rec.txt --trace trace.txt
for f in rec.txt trace.txt 破壊録 system; do
  if [ -e "$f" ]; then echo "FAIL: $f written by a refused run"; failures=$((failures + 1)); fi
done

# A damaged check line is refused like any other bad line.
printf 'hatakebuster-replay 2\nseed 1\n0 check 0123456789abcdeg\nend 20\n' >badcheck.txt
expect 2 'badcheck.txt:3: a check needs 16 hexadecimal digits' -- "$game" --headless --replay badcheck.txt
printf 'hatakebuster-replay 1\nseed 1\n0 check 0123456789abcdef\nend 20\n' >oldcheck.txt
expect 2 'oldcheck.txt:3: check lines need replay version 2' -- "$game" --headless --replay oldcheck.txt

# No display and no headless: the media layer cannot start, and the one
# line names what was tried (the Wayland library's own line about
# XDG_RUNTIME_DIR stays off stderr).
expect 255 'cannot start' -- env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$game" --windowed
no_x=99
while [ -e "/tmp/.X11-unix/X$no_x" ] || [ -e "/tmp/.X$no_x-lock" ]; do no_x=$((no_x + 1)); done
expect 255 "no display: X display \":$no_x\" (DISPLAY) could not be opened; neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set" -- \
  env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=":$no_x" "$game" --windowed
mkdir runtime
expect 255 "no display: DISPLAY is not set; no Wayland socket at \"$work/runtime/wayland-0\"" -- \
  env -u WAYLAND_DISPLAY -u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" "$game" --windowed

[ "$failures" -eq 0 ] && echo "all refused as they should be"
exit "$failures"
