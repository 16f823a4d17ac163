#!/usr/bin/env bash
# The real game racing a verified run (--online URL --name NAME --race
# best|leader|RUN) against a local score server: one player's session,
# played headless, is verified; a second player races it with the same
# inputs and sends the very same replay (the raced game never changes the
# player's), on the raced run's seed, verified at the same score; the line
# of the race is drawn in the round's picture and nowhere else; a run that
# cannot be raced leaves the game offline with the server's reason, and
# --race without --online is refused. The pictures are kept in
# BUILD_DIR/race-game/ to be looked at.
#
#   race_game.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
# shellcheck source=server.bash
source "$here/server.bash"
# shellcheck source=../../scripts/packages.bash
source "$here/../../scripts/packages.bash"
# Debian's Python with Debian's PIL, to find where the pictures differ.
InstallMissing python3-pil
py=/usr/bin/python3
[ -x "$py" ] || py=$(command -v python3) || py=python3
url=  # set by StartServer
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }
cd "$work"
whole_game_replay >input.txt
shots="$build/race-game"
mkdir -p "$shots"

# The headless game plays a round in a fraction of a second: its tickets are
# issued as if 130 s ago, about the time a round takes to play.
StartServer server --db scores.sqlite --ticket-age 130 --rate 0

play() {  # play DIR NAME [options]: the scripted session, online as NAME
  local dir=$1 name=$2
  shift 2
  mkdir -p "$dir"
  (cd "$dir" && "$build/hatakebuster" --headless --stats --replay ../input.txt \
    --online "$url" --name "$name" --record session.replay "$@" >stats.json 2>err.txt) ||
    fail "the game in $dir exited $?: $(cat "$dir/err.txt")"
}
verdict() {  # verdict RUN: its state and score once judged
  local body=
  for _ in $(seq 100); do
    body=$(curl -sf "$url/api/v1/runs/$1")
    [ "$(json 'd["state"]' <<<"$body")" != pending ] && break
    sleep 0.1
  done
  json 'd["state"], d["score"]' <<<"$body"
}
replay() { curl -sf "$url/api/v1/runs/$1/replay"; }

# A frame in the middle of the first round, and one on the title before it.
round_frame=3000
title_frame=1
play a 先の畑 --screenshot "$title_frame:title.png" --screenshot "$round_frame:round.png"
first=$(verdict 1)
[ "${first%% *}" = verified ] || fail "the first run: $first"
score=${first#* }

play b 後の畑 --race leader --screenshot "$title_frame:title.png" \
  --screenshot "$round_frame:round.png"
grep -qx "hatakebuster: $url: racing run 1 by 先の畑 ($score, 1位)" b/err.txt ||
  fail "the race said: $(cat b/err.txt)"
[ "$(verdict 2)" = "verified $score" ] || fail "the raced run: $(verdict 2)"
# The same inputs on the same seed, with and without the raced game beside
# them: the same session, byte for byte, sent and recorded.
cmp <(replay 1) <(replay 2) || fail "racing changed the replay sent"
cmp a/session.replay b/session.replay || fail "racing changed the recording"
cmp a/stats.json b/stats.json || fail "racing changed the stats"
# The line is drawn in the round, and only there: the title is the same.
cmp a/title.png b/title.png || fail "the race drew on the title"
if cmp -s a/round.png b/round.png; then fail "the race drew no line in the round"; fi
cp a/round.png "$shots/round-alone.png"
cp b/round.png "$shots/round-raced.png"
"$py" - a/round.png b/round.png <<'PY' || fail "the race's line is not where it belongs"
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
box = None
for y in range(a.height):
    for x in range(a.width):
        if a.getpixel((x, y)) != b.getpixel((x, y)):
            box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)
# The race's panel at the top right, beside the round's figures.
assert box and box[0] >= 400 and box[1] >= 4 and box[3] <= 52, box
print("race line drawn within", box)
PY

# Their own best, now that they have one: the same seed again.
mkdir -p c && cp b/online-token c/
play c 後の畑 --race best
grep -qx "hatakebuster: $url: racing run 2 by 後の畑 ($score, 2位)" c/err.txt ||
  fail "racing their best said: $(cat c/err.txt)"
[ "$(verdict 3)" = "verified $score" ] || fail "the run racing their best: $(verdict 3)"
# A run that cannot be raced: the server's reason, and the game plays on
# offline.
mkdir -p d && cp b/online-token d/
play d 後の畑 --race 99
grep -qx "hatakebuster: $url: the server answered 404 (no such run): playing offline" d/err.txt ||
  fail "racing an unknown run said: $(cat d/err.txt)"
play e 新の畑 --race best
grep -qx "hatakebuster: $url: the server answered 404 (you have no verified run to race): playing offline" \
  e/err.txt || fail "racing no best said: $(cat e/err.txt)"

status=0
"$build/hatakebuster" --headless --replay input.txt --race leader >/dev/null 2>err.txt || status=$?
if [ "$status" != 2 ] || ! grep -q "needs --online" err.txt; then
  fail "--race alone: $status $(cat err.txt)"
fi
echo "race_game: run 2 raced run 1 on seed $(replay 1 | sed -n 's/^seed //p'), the same replay, verified at $score"
