#!/usr/bin/env bash
# A replay from the title through a whole round, the results and back to the
# title, run headless: the same stats, trace and record file every time, and a
# recording of it replays to the same run again. The recording carries state
# checks that its replay passes; a check that does not match stops the replay
# at its frame; the same recording without checks, as version 1, still plays;
# and a run that draws every frame reaches what a run without pictures does;
# the rules alone verify it as the game does.
set -eu
game="$1"
# shellcheck source=support/checks.bash
source "$(cd "$(dirname "$0")" && pwd)/support/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Here the first failure ends the test.
fail() { echo "FAIL: $*"; exit 1; }

whole_game_replay >run.txt

run() {  # run DIR [extra options]
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$game" --headless --stats --trace trace.txt "$@" >stats.json) || fail "run in $dir exited $?"
}

run a --replay ../run.txt --record rec.txt
run b --replay ../run.txt
run c --replay ../a/rec.txt

for f in stats.json trace.txt 破壊録; do
  cmp -s "a/$f" "b/$f" || fail "$f differs between two runs of one replay"
  cmp -s "a/$f" "c/$f" || fail "$f differs between a run and the replay of its recording"
done

grep -q '"frames":8201,' a/stats.json || fail "frames: $(cat a/stats.json)"
grep -q '"scene":1,' a/stats.json || fail "not back on the title: $(cat a/stats.json)"
[ "$(stat -c %s a/破壊録)" -eq 40 ] || fail "record file is not 40 bytes"

# The scene changes fall on the frames the timing rules give.
for line in "40 scene ScenePlay" "8138 scene SceneReset" "8139 scene SceneTitle" \
            "8158 play bgmTitle" "2 stop bgmTitle"; do
  grep -qx "$line" a/trace.txt || fail "trace lacks \"$line\""
done
grep -q ' scene SceneResults$' a/trace.txt || fail "no results scene"
grep -q ' save record$' a/trace.txt || fail "the record file was not saved"
# The round's first shot is fired, the whistle blows, the music stops.
grep -q '^400 play sndFire$' a/trace.txt || fail "no shot on frame 400"
grep -q ' play sndWhistle$' a/trace.txt || fail "no whistle"
grep -q ' stop bgmPlay$' a/trace.txt || fail "the round music was not stopped"
# The recording is version 2, with the state's check after every 60th frame
# that ran (frames 0 to 8160), each after the inputs of its frame.
[ "$(head -n 1 a/rec.txt)" = "hatakebuster-replay 2" ] || fail "recording header: $(head -n 1 a/rec.txt)"
checks=$(grep -cE '^[0-9]+ check [0-9a-f]{16}$' a/rec.txt)
[ "$checks" -eq 137 ] || fail "$checks check lines in the recording, not 137"
awk '$2 == "check" && $1 % 60 != 0 { exit 1 }' a/rec.txt || fail "a check off the 60-frame beat"
grep -qE '^0 check ' a/rec.txt && grep -qE '^8160 check ' a/rec.txt || fail "first or last check missing"
awk '$2 == "check" { c = $1; seen = 1 } seen && $1 ~ /^[0-9]+$/ && $2 != "check" && $1 <= c { exit 1 }' \
  a/rec.txt || fail "an input written after the check of its frame"

# One check altered: the replay stops with status 3 at that frame, naming it,
# after every earlier frame played as recorded.
awk '$1 == 1200 && $2 == "check" { $3 = substr($3, 1, 15) (substr($3, 16) == "0" ? "1" : "0") } 1' \
  a/rec.txt >tampered.txt
cmp -s a/rec.txt tampered.txt && fail "the check of frame 1200 was not altered"
mkdir d
set +e
(cd d && "$game" --headless --stats --trace trace.txt --replay ../tampered.txt >stats.json 2>err.txt)
status=$?
set -e
[ "$status" -eq 3 ] || fail "a replay with an altered check exited $status, not 3: $(cat d/err.txt)"
[ "$(wc -l <d/err.txt)" -eq 1 ] || fail "not one line of error: $(cat d/err.txt)"
grep -q 'tampered.txt: .*frame 1200\b' d/err.txt || fail "the message does not name frame 1200: $(cat d/err.txt)"
awk '$1 <= 1200' a/trace.txt | cmp -s - d/trace.txt ||
  fail "the stopped replay's trace is not the recording's up to frame 1200"

# Without its checks, as version 1, the recording still plays the same run.
sed -e '1s/.*/hatakebuster-replay 1/' -e '/ check /d' a/rec.txt >v1.txt
run e --replay ../v1.txt
for f in stats.json trace.txt 破壊録; do
  cmp -s "a/$f" "e/$f" || fail "$f differs between the recording and its version 1"
done

# A headless run without pictures skips drawing; with a screenshot asked for
# it draws every frame. Both play the same game.
run f --replay ../run.txt --screenshot 4000:play.png
[ -s f/play.png ] || fail "no screenshot"
for f in stats.json trace.txt 破壊録; do
  cmp -s "b/$f" "f/$f" || fail "$f differs between a run without pictures and one drawn"
done

# --verify replays the recording without drawing and prints the same stats
# and trace as the drawn run in a fresh folder, but reads and writes no saved
# file, even where the player's own lie; a recording it cannot follow exits 3.
mkdir -p g
printf '\x39\x30\0\0' >g/破壊録  # 12345 at the top of the player's table
cp g/破壊録 g/table-before
(cd g && "$game" --verify ../a/rec.txt --trace trace.txt >stats.json) || fail "--verify exited $?"
for f in stats.json trace.txt; do
  cmp -s "f/$f" "g/$f" || fail "$f differs between --verify and a drawn run"
done
cmp -s g/破壊録 g/table-before || fail "--verify changed the player's table"
[ -e g/system ] && fail "--verify wrote the settings file"
sed 's/^1200 check .*/1200 check 0000000000000000/' a/rec.txt >bad.txt
status=0
(mkdir -p h && cd h && "$game" --verify ../bad.txt >stats.json 2>err.txt) || status=$?
[ "$status" -eq 3 ] || fail "--verify of a broken recording exited $status, not 3"

# The rules alone (hatakebuster-verify, where it is built beside the game):
# the same --verify, stats, trace and exit status, and no picture at all.
rules="$(dirname "$game")/hatakebuster-verify"
if [ -x "$rules" ]; then
  mkdir -p r
  cp g/table-before r/破壊録
  (cd r && "$rules" --verify ../a/rec.txt --trace trace.txt >stats.json) || fail "hatakebuster-verify exited $?"
  for f in stats.json trace.txt; do
    cmp -s "g/$f" "r/$f" || fail "$f differs between hatakebuster-verify and hatakebuster --verify"
  done
  cmp -s r/破壊録 g/table-before || fail "hatakebuster-verify changed the player's table"
  status=0
  (cd r && "$rules" --verify ../bad.txt >/dev/null 2>err.txt) || status=$?
  [ "$status" -eq 3 ] || fail "hatakebuster-verify of a broken recording exited $status, not 3"
  status=0
  (cd r && "$rules" --headless --replay ../run.txt --screenshot 1:s.png 2>err.txt) || status=$?
  [ "$status" -eq 255 ] && [ ! -e r/s.png ] || fail "hatakebuster-verify took a screenshot ($status)"
fi

echo "whole game replays the same: $(cat a/stats.json)"
