#!/usr/bin/env bash
# The real game playing the day's challenge (--online URL --name NAME
# --daily) against a local score server: two players' sessions, played
# headless, come out verified on the day's seed, which is the same for both
# and not an everyday ticket's; the day's table ranks them, with each
# player's best once; the day's page shows them; --daily without --online is
# refused. With --page, the page served from the server (--web-root) in
# chromium: its 今日のチャレンジ button starts the game with --daily, and the
# day's page links to it (tests/server_runs/daily_page.mjs; screenshots in
# BUILD_DIR/daily-page/).
#
#   daily_game.sh BUILD_DIR [--page]
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }
cd "$work"
whole_game_replay >input.txt

# The headless game plays a round in a fraction of a second: its tickets are
# issued as if 130 s ago, about the time a round takes to play.
# The page's own files (the game's module is not needed here) as its web root.
mkdir web && cp "$here/../../web/"*.html "$here/../../web/"*.js web/
StartServer server --db scores.sqlite --ticket-age 130 --rate 0 --web-root web

play() {  # play DIR NAME [options]: the scripted session, online as NAME
  local dir=$1 name=$2
  shift 2
  mkdir -p "$dir"
  (cd "$dir" && "$build/hatakebuster" --headless --stats --replay ../input.txt \
    --online "$url" --name "$name" "$@" >stats.json 2>err.txt) ||
    fail "the game in $dir exited $?: $(cat "$dir/err.txt")"
}
verdict() {  # verdict RUN: its state once judged
  local state=
  for _ in $(seq 100); do
    state=$(curl -sf "$url/api/v1/runs/$1" | json 'd["state"]')
    [ "$state" != pending ] && break
    sleep 0.1
  done
  echo "$state"
}
seed() { curl -sf "$url/api/v1/runs/$1/replay" | sed -n 's/^seed \([0-9]*\)$/\1/p'; }

today=$(date -u +%F)
play a 朝の畑 --daily
grep -qx "hatakebuster: $url: the daily challenge of $today" a/err.txt ||
  fail "the daily game said: $(cat a/err.txt)"
play b 夜の畑 --daily
# 朝の畑 again, with their token, an everyday session.
mkdir c && cp a/online-token c/
play c 朝の畑
# 朝の畑 plays the day again: the same score, later, counts once.
mkdir d && cp a/online-token d/
play d 朝の畑 --daily
for run in 1 2 3 4; do
  [ "$(verdict $run)" = verified ] || fail "run $run: $(curl -s "$url/api/v1/runs/$run")"
done
[ "$(seed 1)" = "$(seed 2)" ] || fail "two players' daily seeds differ: $(seed 1), $(seed 2)"
[ "$(seed 1)" != "$(seed 3)" ] || fail "an everyday ticket had the day's seed"
score=$(json 'd["highScores"][0]' <a/stats.json)

daily=$(curl -sf "$url/api/v1/daily")
[ "$(json 'd["day"]' <<<"$daily")" = "$today" ] || fail "the day is not today: $daily"
[ "$(json 'len(d["table"])' <<<"$daily")" = 2 ] || fail "the day's table: $daily"
[ "$(json '" ".join(r["name"] for r in d["table"])' <<<"$daily")" = "朝の畑 夜の畑" ] ||
  fail "the day's table is not ranked by score, then time: $daily"
[ "$(json 'd["table"][0]["score"]' <<<"$daily")" = "$score" ] || fail "the day's score: $daily"
[ "$(json 'd["table"][0]["run"]' <<<"$daily")" = 1 ] || fail "a player's later tie ranks: $daily"
# The everyday round of 朝の畑 is not in the day's table; their streak is 1.
token=$(cut -d' ' -f3 a/online-token)
mine=$(curl -sf -H "Authorization: Bearer $token" "$url/api/v1/daily")
[ "$(json 'd["streak"], d["playedToday"]' <<<"$mine")" = "1 True" ] || fail "streak: $mine"
# (Read whole: grep -q would stop reading, and the pipe would fail.)
[[ "$(curl -sf "$url/daily")" == *夜の畑* ]] || fail "the day's page does not show its players"
[[ "$(curl -sf "$url/daily/$today")" == *朝の畑* ]] ||
  fail "the day's own page does not show its players"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/api/v1/daily/$today-x")" = 400 ] ||
  fail "a bad day is not a 400"

# --daily is a challenge of a server: alone it is refused.
status=0
"$build/hatakebuster" --headless --replay input.txt --daily >/dev/null 2>err.txt || status=$?
if [ "$status" != 2 ] || ! grep -q "needs --online" err.txt; then
  fail "--daily alone: $status $(cat err.txt)"
fi
if [ "${2:-}" = --page ]; then
  (cd "$here/.." && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  mkdir -p "$build/daily-page"
  node "$here/daily_page.mjs" "$url" "$build/daily-page" || fail "the page's daily challenge"
fi
echo "daily_game: two players on the day's seed $(seed 1), verified and ranked"
