#!/usr/bin/env bash
# The score server on a real PostgreSQL 15 with separate worker processes:
# one HTTP server that verifies nothing and two worker processes. A load of
# submissions, some forged, each gets the right verdict exactly once; one
# worker is killed with SIGKILL in the middle and the other finishes its
# runs when their lease runs out.
#
#   postgres_workers.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-80}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  StopPostgres
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; tail -n 20 "$f"; done; exit 1; }

StartPostgres "$work"
server="$build/src/server/hatakebuster-server"
echo 0 >"$work/offset"
common=(--db "$PG_URL" --clock-offset-file "$work/offset" --slack 3600 --rate 0 --lease 5)
"$server" "${common[@]}" --listen 127.0.0.1:0 --workers 0 >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/server.out")
[ -n "$port" ] || fail "the server did not start"
"$server" "${common[@]}" --worker-only --workers 1 2>"$work/worker1.log" &
worker1=$!
pids+=($worker1)
"$server" "${common[@]}" --worker-only --workers 1 2>"$work/worker2.log" &
pids+=($!)

# The first worker dies with SIGKILL a third of the way through.
"$build/tools/bench/server_load" --port "$port" --offset-file "$work/offset" --runs "$runs" \
  --forged 10 --rate 20 --kill "$worker1" --kill-at $((runs / 3)) >"$work/load.json" 2>"$work/load.log" ||
  fail "wrong or missing verdicts: $(cat "$work/load.json")"
cat "$work/load.json"
grep -q '"wrongVerdicts":0,' "$work/load.json" || fail "wrong verdicts"
grep -q "\"verdicts\":$runs," "$work/load.json" || fail "not every run has a verdict"
# Each run was judged once: no worker found its verdict given by another.
! grep -q "taken over" "$work/worker2.log" || fail "a run was judged twice"
# The schema is PostgreSQL's own now, and at its version.
"$server" --db "$PG_URL" --listen 127.0.0.1:0 --workers 0 >"$work/again.out" 2>"$work/again.log" &
again=$!
pids+=($again)
for _ in $(seq 100); do grep -q listening "$work/again.out" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$work/again.out" || fail "a second server could not open the migrated database"
echo "postgres_workers: $runs runs, every verdict right, one worker killed"
