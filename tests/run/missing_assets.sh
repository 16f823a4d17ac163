#!/usr/bin/env bash
# A missing picture and a damaged sound leave only those out: the game starts,
# plays a round's opening and ends normally, with the same state and events as
# with every file in place, and names each file it could not load in one line
# on stderr. So does a missing font.
set -eu
game="$1"
build=$(dirname "$game")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of the game with its own, damaged, asset folders beside it.
mkdir -p "$work/bin" "$work/full" "$work/damaged"
cp "$game" "$work/bin/hatakebuster"
[ ! -e "$build/hatakebuster-play" ] || cp "$build/hatakebuster-play" "$work/bin/"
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
  --screenshot 500:play.png >stats.json 2>err.txt) || fail "the full game exited $?"
(cd "$work/damaged" && "$work/bin/hatakebuster" --headless --replay ../run.txt --stats \
  --trace trace.txt --screenshot 500:play.png >stats.json 2>err.txt) || fail "the damaged game exited $?"

# Each file left out is one line on stderr, naming it and why.
[ -s "$work/full/err.txt" ] && fail "the full game said: $(cat "$work/full/err.txt")"
[ "$(wc -l <"$work/damaged/err.txt")" -eq 3 ] || fail "not one line a file: $(cat "$work/damaged/err.txt")"
for line in "sound/ドカン.ogg: the sound was not loaded: " \
            "graph/tomato.png: the picture was not loaded: " \
            "graph/rail.png: the picture was not loaded: No such file or directory"; do
  grep -qF -- "$line" "$work/damaged/err.txt" || fail "no \"$line\": $(cat "$work/damaged/err.txt")"
done

# Without a font that covers Japanese the texts are left out, and said so.
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/no-fonts.conf"
mkdir -p "$work/fontless"
(cd "$work/fontless" && FONTCONFIG_FILE="$work/no-fonts.conf" "$game" --headless --replay ../run.txt \
  --stats --trace trace.txt --screenshot 500:play.png >stats.json 2>err.txt) ||
  fail "the game without fonts exited $?"
cmp -s "$work/full/stats.json" "$work/fontless/stats.json" || fail "stats differ without fonts"
[ "$(grep -c 'no installed font covers Japanese' "$work/fontless/err.txt")" -eq 2 ] ||
  fail "not one line for each face: $(cat "$work/fontless/err.txt")"

cmp -s "$work/full/stats.json" "$work/damaged/stats.json" || fail "stats differ"
cmp -s "$work/full/trace.txt" "$work/damaged/trace.txt" || fail "traces differ"
grep -q '^400 play sndFire$' "$work/damaged/trace.txt" || fail "the shot was not fired"
cmp -s "$work/full/play.png" "$work/damaged/play.png" && fail "the missing rail and tomatoes changed nothing on screen"
echo "missing and damaged assets are left out; the game runs on"
