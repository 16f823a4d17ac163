#!/usr/bin/env bash
# hatakebuster on Linux is the rules alone, which becomes the game
# (hatakebuster-play, beside it) for the runs that draw. It links neither
# SDL nor libcurl; what it runs itself gives the game's bytes: stdout,
# stderr, exit status, trace, recording, saved files; a drawn run through
# it is the game's, in the same process; without the game beside it, a run
# that draws is refused in one line and what needs no picture still works.
set -u
game="$1"
build=$(cd "$(dirname "$game")" && pwd)
play="$build/hatakebuster-play"
replay="${HB_SOURCE_DIR:-$build/../..}/dist/demo.replay"
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work" || exit 1

if [ ! -x "$play" ]; then
  echo "no hatakebuster-play beside $game: nothing to test"
  exit 0
fi

# --- no media libraries ------------------------------------------------------
needed=$(readelf -d "$game" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "readelf found no libraries in $game"
if grep -iE 'sdl|curl|ssl|gnutls|krb5|ldap|freetype|fontconfig|png|vorbis|ogg' <<<"$needed"; then
  fail "hatakebuster links media or network libraries: $(tr '\n' ' ' <<<"$needed")"
fi
readelf -d "$play" | grep -q 'NEEDED.*libSDL2' || fail "hatakebuster-play does not link SDL"

# --- what the rules run themselves: the game's bytes -------------------------
# same_run NAME ARGS...: the run in a folder of its own for each program
# (each with the same high-score table), compared byte for byte: exit
# status, stdout, stderr and every file left in the folder.
printf 'hatakebuster-replay 1\nseed 5\n3 +z\n5 -z\nend 200\n' >short.txt
sed 's/^1200 check .*/1200 check 0000000000000000/' "$replay" >broken.txt
grep -q '^1200 check 0000000000000000$' broken.txt || fail "the demo has no check at frame 1200"
same_run() {
  local name=$1 program side status
  shift
  for side in front play; do
    program=$game
    [ "$side" = play ] && program=$play
    mkdir -p "$side/$name"
    printf 'not a table' >"$side/$name/破壊録"
    status=0
    (cd "$side/$name" && "$program" "$@" >stdout 2>stderr) || status=$?
    echo "$status" >"$side/$name/status"
  done
  diff -r "front/$name" "play/$name" >diff.txt || fail "$name differs between hatakebuster and hatakebuster-play: $(head -c 2000 diff.txt)"
}
same_run verify --verify "$replay" --trace trace.txt
grep -q '"frames":8401' front/verify/stdout || fail "--verify printed $(head -c 300 front/verify/stdout)"
same_run headless --headless --replay "$replay" --stats --trace trace.txt --record rec.txt
same_run frame-log --headless --replay ../../short.txt --frame-log frames.txt
same_run desync --verify ../../broken.txt
[ "$(cat front/desync/status)" = 3 ] || fail "--verify of a broken replay exited $(cat front/desync/status)"
same_run missing-replay --verify no-such.replay
same_run bad-option --verify "$replay" --bogus
same_run screenshot-verify --verify "$replay" --screenshot 1:s.png
same_run help --help
same_run help-late --windowed --help

# --- a drawn run goes through the game ----------------------------------------
same_run screenshot --headless --replay ../../short.txt --stats --trace trace.txt \
  --screenshot 150:shot.png
[ -s front/screenshot/shot.png ] || fail "no screenshot through hatakebuster"
# The same process becomes the game: its pid's program is hatakebuster-play
# while the run lasts.
printf 'hatakebuster-replay 1\nseed 5\nend 100000\n' >long.txt
"$game" --headless --replay long.txt --screenshot 99999:late.png >/dev/null 2>late.txt &
pid=$!
became=""
for ((i = 0; i < 200; i++)); do
  became=$(readlink "/proc/$pid/exe" 2>/dev/null) || break
  [ "$became" = "$play" ] && break
  sleep 0.05
done
[ "$became" = "$play" ] || fail "the run's process is $became, not the game"
tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF "$game --headless --replay long.txt" ||
  fail "the game's arguments are $(tr '\0' ' ' <"/proc/$pid/cmdline")"
# Once it catches SIGTERM (bit 14 of the mask it shows), the signal ends it
# as closing the window does.
for ((i = 0; i < 200; i++)); do
  caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null) || break
  (((16#$caught & 0x4000) != 0)) && break
  sleep 0.05
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
# It ends as closing the window does, its screenshot's frame not reached.
[ "$status" -eq 4 ] && grep -q 'late.png: the screenshot of frame 99999 was not written' late.txt ||
  fail "the game ended by SIGTERM exited $status: $(cat late.txt)"

# --- without the game ----------------------------------------------------------
mkdir -p alone
cp "$game" alone/hatakebuster
status=0
alone/hatakebuster --headless --replay short.txt --screenshot 1:s.png >out.txt 2>err.txt || status=$?
[ "$status" -eq 255 ] || fail "a screenshot without the game exited $status, not 255"
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q '^hatakebuster: the game is missing: no hatakebuster-play in ' err.txt ||
  fail "without the game: $(cat err.txt)"
[ ! -s out.txt ] && [ ! -e s.png ] || fail "without the game something was written"
# What the rules run needs no game (the pictures and sounds are not found
# beside this copy, which --verify names on stderr as the game does).
(cd alone && ./hatakebuster --verify "$replay" >stats.json 2>/dev/null) || fail "--verify without the game exited $?"
cmp -s alone/stats.json front/verify/stdout || fail "--verify without the game printed other stats"

echo "hatakebuster runs the rules alone and becomes the game to draw: $(tr '\n' ' ' <<<"$needed")"
