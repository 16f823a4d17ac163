#!/usr/bin/env bash
# A fresh clone plays online: the sources' HEAD cloned into a folder of its
# own, built as a player builds them (./scripts/play.sh --build-only), and
# that game, headless on a scripted session, registers with a local score
# server on SQLite and sends its round, which comes out verified, at the
# score the game kept, and on the server's page.
#
#   fresh_clone.sh BUILD_DIR
#
# BUILD_DIR is a native build with hatakebuster-server. The clone builds
# with ccache where it is installed (its cache in CCACHE_DIR, or ccache's
# own), paths taken relative to the clone so that clones share it.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: fresh_clone: $*"
  [ ! -s "$work/server.log" ] || tail -n 20 "$work/server.log" >&2
  exit 1
}
start=$SECONDS

git clone -q "$here/../.." "$work/clone" || fail "git clone of the sources"
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$work/clone" CCACHE_NOHASHDIR=1
fi
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
"$work/clone/scripts/play.sh" --build-only >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; fail "play.sh --build-only"; }
built=$((SECONDS - start))
game=$work/clone/build/default/hatakebuster
[ -x "$game" ] || fail "play.sh built no game"

cd "$work"
whole_game_replay >input.txt
# The headless game plays a round in a fraction of a second: its ticket is
# issued as if 130 s ago, about the time a round takes to play.
StartServer server --db scores.sqlite --ticket-age 130 --rate 0
mkdir player
(cd player && timeout 60 "$game" --headless --stats --replay ../input.txt \
  --online "$url" --name 新入り >stats.json 2>err.txt) ||
  fail "the clone's game exited $?: $(cat player/err.txt)"
[ ! -s player/err.txt ] || fail "the clone's game said: $(cat player/err.txt)"
grep -q "^$url 新入り [0-9a-f]\{64\}$" player/online-token ||
  fail "no token kept: $(cat player/online-token 2>/dev/null)"
score=$(json 'd["highScores"][0]' <player/stats.json)
state=pending
for _ in $(seq 100); do
  state=$(curl -sf "$url/api/v1/runs/1" | json 'd["state"]')
  [ "$state" != pending ] && break
  sleep 0.1
done
[ "$state" = verified ] || fail "the clone's run is $state: $(curl -s "$url/api/v1/runs/1")"
[ "$(curl -sf "$url/api/v1/runs/1" | json 'd["score"]')" = "$score" ] || fail "the verified score differs"
curl -sf "$url/" | grep -q "新入り" || fail "the player is not on the server's page"
echo "fresh_clone: a fresh clone's play.sh build (${built} s) plays online, verified at $score" \
  "($((SECONDS - start)) s in all)"
