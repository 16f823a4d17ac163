#!/usr/bin/env bash
# A missing picture and a damaged sound leave only those out: the game starts,
# plays a round's opening and ends normally, with the same state and events as
# with every file in place.
set -eu
game="$1"
build=$(dirname "$game")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of the game with its own, damaged, asset folders beside it.
mkdir -p "$work/bin" "$work/full" "$work/damaged"
cp "$game" "$work/bin/hatakebuster"
cp -r "$build/graph" "$build/sound" "$work/bin/"
rm "$work/bin/graph/rail.png"
head -c 100 "$build/sound/ドカン.ogg" >"$work/bin/sound/ドカン.ogg"
printf 'not a picture' >"$work/bin/graph/tomato.png"

cat >"$work/run.txt" <<'REPLAY'
hatakebuster-replay 1
seed 99
2 +z
3 -z
400 +z
401 -z
420 +up
470 -up
end 600
REPLAY

(cd "$work/full" && "$game" --headless --replay ../run.txt --stats --trace trace.txt \
  --screenshot 500:play.png >stats.json) || fail "the full game exited $?"
(cd "$work/damaged" && "$work/bin/hatakebuster" --headless --replay ../run.txt --stats \
  --trace trace.txt --screenshot 500:play.png >stats.json) || fail "the damaged game exited $?"

cmp -s "$work/full/stats.json" "$work/damaged/stats.json" || fail "stats differ"
cmp -s "$work/full/trace.txt" "$work/damaged/trace.txt" || fail "traces differ"
grep -q '^400 play sndFire$' "$work/damaged/trace.txt" || fail "the shot was not fired"
cmp -s "$work/full/play.png" "$work/damaged/play.png" && fail "the missing rail and tomatoes changed nothing on screen"
echo "missing and damaged assets are left out; the game runs on"
