#!/usr/bin/env bash
# The score server on a real PostgreSQL 15 with separate worker processes:
# one HTTP server that verifies nothing and two worker processes. A load of
# submissions, some forged, each gets the right verdict exactly once; one
# worker is killed with SIGKILL in the middle and the other finishes its
# runs when their lease (the default) runs out, well within the 30 s the
# game waits for a verdict.
#
#   postgres_workers.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-80}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; StopPostgres; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; tail -n 20 "$f"; done; exit 1; }

StartOnPostgres
port=${url##*:}
worker1=$firstWorker

# The first worker dies with SIGKILL a third of the way through.
"$build/tools/bench/server_load" --port "$port" --offset-file "$work/offset" --runs "$runs" \
  --forged 10 --rate 20 --kill "$worker1" --kill-at $((runs / 3)) >"$work/load.json" 2>"$work/load.log" ||
  fail "wrong or missing verdicts: $(cat "$work/load.json")"
cat "$work/load.json"
grep -q '"wrongVerdicts":0,' "$work/load.json" || fail "wrong verdicts"
grep -q "\"verdicts\":$runs," "$work/load.json" || fail "not every run has a verdict"
# The killed worker's run was finished by the other within 20 s: its lease
# (10 s, renewed while a live worker judges) ran out and the other worker
# looked again within a second.
slowest=$(sed -n 's/.*"maxMs":\([0-9]*\).*/\1/p' "$work/load.json")
((slowest <= 20000)) || fail "a run waited $slowest ms for its verdict"
# Each run was judged once: no worker found its verdict given by another.
! grep -q "taken over" "$work/worker2.log" || fail "a run was judged twice"
# A second server opens the database the first one made, at its schema version.
StartServer again --db "$PG_URL" --workers 0
echo "postgres_workers: $runs runs, every verdict right, one worker killed"
