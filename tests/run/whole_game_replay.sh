#!/usr/bin/env bash
# A replay from the title through a whole round, the results and back to the
# title, run headless: the same stats, trace and record file every time, and a
# recording of it replays to the same run again.
set -eu
game="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

events() {
  echo "2 +z"          # スタート
  echo "3 -z"
  # Through the round: fire every 12 frames, drift up and down.
  for ((f = 400; f < 7700; f += 12)); do
    echo "$f +z"
    echo "$((f + 1)) -z"
  done
  echo "500 +up"
  echo "560 -up"
  echo "3000 +down"
  echo "3100 -down"
  echo "8100 +space"   # leave the results
  echo "8101 -space"
}
{
  echo "hatakebuster-replay 1"
  echo "seed 20261215"
  events | sort -s -n -k1,1
  echo "end 8200"
} >run.txt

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
echo "whole game replays the same: $(cat a/stats.json)"
