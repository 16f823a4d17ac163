#!/usr/bin/env bash
# The score table's reads at scale: a PostgreSQL 15 cluster of its own
# filled with RUNS verified runs (fill_scores.sh, in the schema the server
# makes), one front-end (the real server, --workers 0), and wrk with 32
# connections on each of: the first page, a deep page by offset and by
# cursor, a deep run's rank (GET /api/v1/runs/{id}) and its page (/runs/{id}),
# the top of the table's page; and standing's: the page before the middle,
# the rows about a run in the middle and about the last run, a player's data
# and page, the table's page from the middle by cursor, and the data and page
# of a player of the daily challenge (their days' ranks).
# Prints p50/p95/p99 of each (docs/performance.md has the figures). Not part
# of CI: filling 10 M rows takes minutes.
#
#   tools/bench/score_table.sh BUILD_DIR [RUNS] [SECONDS]
#   HB_BENCH_DB=postgresql://... tools/bench/score_table.sh BUILD_DIR - [SECONDS]
#   HB_BENCH_DB=scores.sqlite tools/bench/score_table.sh BUILD_DIR - [SECONDS]
# (a database filled before by fill_scores.sh, to measure again)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-10000000}
seconds=${3:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/packages.bash
source "$root/scripts/packages.bash"
InstallMissing wrk postgresql-15 curl python3
# shellcheck source=../../tests/server_runs/postgres_cluster.bash
source "$root/tests/server_runs/postgres_cluster.bash"
# shellcheck source=../../tests/server_runs/server.bash
source "$root/tests/server_runs/server.bash"
work=$(mktemp -d)
trap 'StopServers; StopPostgres; rm -rf "$work"' EXIT

Query() {
  case "$db" in
  postgres*) psql -tA "$db" -c "$1" ;;
  *) sqlite3 "$db" "$1" ;;
  esac
}
if [ -n "${HB_BENCH_DB:-}" ]; then
  db=$HB_BENCH_DB
  runs=$(Query "SELECT COALESCE(SUM(runs), 0) FROM score_counts WHERE rules = 1")
else
  StartPostgres "$work"
  db=$PG_URL
  # The server makes the schema; then the rows go in.
  StartServer schema --db "$db" --workers 0
  StopServers
  start=$SECONDS
  bash "$root/tools/bench/fill_scores.sh" "$db" "$runs"
  echo "filled in $((SECONDS - start)) s"
fi
StartServer server --db "$db" --workers 0 --rate 0

# The last run of the largest tie: the most ties to count before it.
deep=$(Query "SELECT id FROM runs WHERE state = 'verified' AND rules = 1 AND
  score = (SELECT score FROM score_counts WHERE rules = 1 ORDER BY runs DESC LIMIT 1)
  ORDER BY received_ms DESC, id DESC LIMIT 1")
half=$((runs / 2))
cursor=$(curl -s "$url/api/v1/scores?limit=10&offset=$half" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["next"])')
# Standing: a run in the middle of the table, its player, and the page
# before the middle.
mid=$(curl -s "$url/api/v1/scores?limit=1&offset=$half" | python3 -c 'import json, sys; print(json.load(sys.stdin)["scores"][0]["run"])')
player=$(curl -s "$url/api/v1/runs/$mid" | python3 -c 'import json, sys; print(json.load(sys.stdin)["player"])')
previous=$(curl -s "$url/api/v1/scores?limit=10&offset=$half" |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["previous"])')
# A player of the daily challenge (fill_scores.sh: every tenth player, a
# run a day on about 100 days), whose page ranks each of their last days.
dailyPlayer=$(Query "SELECT player_id FROM tickets WHERE daily_day IS NOT NULL ORDER BY id DESC LIMIT 1")
echo "daily player $dailyPlayer: $(curl -s "$url/api/v1/players/$dailyPlayer" | python3 -c 'import json, sys; p = json.load(sys.stdin); print("days played", p["daily"]["daysPlayed"], "streak", p["daily"].get("streak"))')"
echo "player $player: $(curl -s "$url/api/v1/players/$player" | python3 -c 'import json, sys; p = json.load(sys.stdin); print("best", p["best"]["score"], "rank", p["best"]["rank"], "runs", p["runs"])')"
echo "deep run $deep: $(curl -s "$url/api/v1/runs/$deep" | python3 -c 'import json, sys; r = json.load(sys.stdin); print("rank", r["rank"], "score", r["score"])')"

cat >"$work/percentiles.lua" <<'LUA'
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("p50 %.2f ms  p95 %.2f ms  p99 %.2f ms  %d requests  %d errors\n",
    latency:percentile(50) / 1000, latency:percentile(95) / 1000, latency:percentile(99) / 1000,
    summary.requests, e.connect + e.read + e.write + e.status + e.timeout))
end
LUA
# A connection a request by default: cpp-httplib's kept connections add
# about 40 ms to every answer after the first (head and body in two sends,
# without TCP_NODELAY), which would hide what the database costs.
# HB_KEEP_ALIVE=1 measures with kept connections.
keepAlive=(-H "Connection: close")
[ "${HB_KEEP_ALIVE:-0}" = 1 ] && keepAlive=()
for path in "/api/v1/scores?limit=10" "/api/v1/scores?limit=10&offset=$half" \
  "/api/v1/scores?limit=10&after=$cursor" "/api/v1/runs/$deep" "/runs/$deep" "/" \
  "/api/v1/scores?limit=10&before=$previous" "/api/v1/scores?around=$mid&limit=10" \
  "/api/v1/scores?around=$deep&limit=10" "/api/v1/players/$player" "/players/$player" \
  "/?after=$cursor" "/api/v1/players/$dailyPlayer" "/players/$dailyPlayer"; do
  printf '%-60s ' "$path"
  wrk -t4 -c32 -d"${seconds}s" --timeout 10s "${keepAlive[@]}" -s "$work/percentiles.lua" "$url$path" | tail -n 1
done
