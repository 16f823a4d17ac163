#!/usr/bin/env bash
# Our faults never cost a player's round, on a real PostgreSQL 15:
#  - the server started before PostgreSQL waits for it (one log line a try)
#    and serves once it is up; a database that answers and refuses, an
#    SQLite file that cannot be opened and --db-wait 0 fail at once, and the
#    wait is bounded;
#  - runs that a worker with its verifier missing cannot judge stay pending
#    and are verified by a worker whose verifier is there;
#  - a run given back too often is rejected as "verifier fault";
#  - the run of a worker killed with SIGKILL while it judges is taken over
#    after the default lease, well before the game stops waiting (30 s).
#
#   postgres_faults.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; [ -f "$work/slow.pid" ] && kill "$(cat "$work/slow.pid")" 2>/dev/null; StopPostgres; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; tail -n 20 "$f"; done; exit 1; }
server=$build/src/server/hatakebuster-server

# Every line a process wrote to stderr is one line of its own: the server's
# name starts each.
OneLineEach() { ! grep -v '^hatakebuster-server: ' "$1" | grep -q .; }

# Runs the server to its end; sets status and took (ms).
RunToEnd() {
  local start=$(($(date +%s%N) / 1000000))
  status=0
  timeout 30 "$server" --listen 127.0.0.1:0 --workers 0 "$@" >"$work/once.out" 2>"$work/once.log" || status=$?
  took=$(($(date +%s%N) / 1000000 - start))
}

# --- Start-up -----------------------------------------------------------
pgPort=$(FreePort)
late="postgresql://hb@127.0.0.1:$pgPort/postgres"
RunToEnd --db "$late" --db-wait 0
((status == 1 && took < 5000)) || fail "--db-wait 0: status $status after $took ms"
grep -q 'Connection refused' "$work/once.log" && OneLineEach "$work/once.log" ||
  fail "--db-wait 0: $(cat "$work/once.log")"
RunToEnd --db "$late" --db-wait 2
((status == 1 && took >= 2000 && took < 10000)) || fail "--db-wait 2: status $status after $took ms"
grep -q 'did not answer within 2 s' "$work/once.log" && OneLineEach "$work/once.log" ||
  fail "--db-wait 2: $(cat "$work/once.log")"
RunToEnd --db "$work/no/such/folder/scores.sqlite"
((status == 1 && took < 5000)) || fail "a bad SQLite path: status $status after $took ms"
grep -q 'cannot open the database' "$work/once.log" || fail "a bad SQLite path: $(cat "$work/once.log")"

echo 0 >"$work/offset"
common=(--clock-offset-file "$work/offset" --slack 3600 --rate 0)
"$server" --listen 127.0.0.1:0 --db "$late" --workers 0 "${common[@]}" >"$work/server.out" 2>"$work/server.log" &
serverPids+=($!)
sleep 3
grep -q listening "$work/server.out" && fail "the server listened without its database"
grep -q 'the database does not answer (attempt 2' "$work/server.log" || fail "no line for each try"
StartPostgres "$work" "$pgPort"
for _ in $(seq 150); do grep -q listening "$work/server.out" && break; sleep 0.1; done
grep -q listening "$work/server.out" || fail "the server did not come up after PostgreSQL"
OneLineEach "$work/server.log" || fail "a log line of several lines"
url="http://127.0.0.1:$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/server.out")"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/api/v1/scores")" = 200 ] || fail "no scores after the wait"
# PostgreSQL answers, but there is no such database: no waiting for that.
RunToEnd --db "postgresql://hb@127.0.0.1:$pgPort/nosuchdb"
((status == 1 && took < 5000)) || fail "a database that refuses: status $status after $took ms"
grep -q 'nosuchdb' "$work/once.log" || fail "a database that refuses: $(cat "$work/once.log")"

Sql() { psql -qAt "$PG_URL" -c "$1"; }
port=${url##*:}
Load() { "$build/tools/bench/server_load" --port "$port" --offset-file "$work/offset" --forged 0 --rate 20 "$@"; }

# --- A missing verifier -------------------------------------------------
StartWorker missing --db "$PG_URL" "${common[@]}" --verifier "$work/no-verifier"
missing=$workerPid
Load --runs 3 >"$work/load.json" 2>"$work/load.log" &
load=$!
for _ in $(seq 300); do
  [ "$(Sql "SELECT count(*) FROM runs WHERE state = 'pending' AND attempts > 0")" = 3 ] && break
  sleep 0.1
done
[ "$(Sql "SELECT count(*) FROM runs WHERE state = 'pending' AND attempts > 0")" = 3 ] ||
  fail "runs the verifier could not judge are not pending: $(Sql 'SELECT id, state, attempts FROM runs')"
[ "$(Sql "SELECT count(*) FROM runs WHERE worker IS NOT NULL")" = 0 ] || fail "a given-back run kept its claim"
kill "$missing"
wait "$missing" || true
grep -q 'run [0-9]*: attempt 1 of 8: the verifier could not start: No such file or directory; tried again in 2000 ms' \
  "$work/missing.log" || fail "no line for the fault"
OneLineEach "$work/missing.log" || fail "a worker's log line of several lines"
StartWorker good --db "$PG_URL" "${common[@]}"
wait "$load" || fail "the runs were not verified once the verifier was back: $(cat "$work/load.json")"
grep -q '"wrongVerdicts":0,"verdicts":3,' "$work/load.json" || fail "wrong verdicts: $(cat "$work/load.json")"
kill "$workerPid"
wait "$workerPid" || true

# --- The bound ----------------------------------------------------------
# A run given back seven times already: the eighth fault rejects it.
id=$(Sql "SELECT min(id) FROM runs")
Sql "UPDATE runs SET state = 'pending', attempts = 7, worker = NULL, lease_until_ms = 0, reason = '',
     detail = '', judged_ms = 0 WHERE id = $id"
StartWorker missing2 --db "$PG_URL" "${common[@]}" --verifier "$work/no-verifier"
for _ in $(seq 100); do [ "$(Sql "SELECT state FROM runs WHERE id = $id")" = rejected ] && break; sleep 0.1; done
run=$(curl -s "$url/api/v1/runs/$id")
grep -q '"reason":"verifier fault"' <<<"$run" &&
  grep -q '"detail":"the server could not check this run (8 attempts)"' <<<"$run" || fail "after the bound: $run"
[ "$(Sql "SELECT attempts FROM runs WHERE id = $id")" = 8 ] || fail "attempts after the bound"
grep -q "run $id: attempt 8 of 8: .*; rejected" "$work/missing2.log" || fail "no line for the rejection"
kill "$workerPid"
wait "$workerPid" || true

# --- kill -9 while it judges ---------------------------------------------
# A verifier that never answers: the worker renews its lease while it
# waits, until it is killed.
printf '#!/bin/sh\necho $$ >"%s"\nexec sleep 120\n' "$work/slow.pid" >"$work/slow.sh"
chmod +x "$work/slow.sh"
StartWorker slow --db "$PG_URL" "${common[@]}" --verifier "$work/slow.sh"
slow=$workerPid
Load --runs 1 >"$work/load.json" 2>"$work/load.log" &
load=$!
for _ in $(seq 300); do
  [ "$(Sql "SELECT count(*) FROM runs WHERE state = 'pending' AND worker IS NOT NULL")" = 1 ] && break
  sleep 0.1
done
# Held past a lease of its own, by the heartbeat.
sleep 12
[ "$(Sql "SELECT count(*) FROM runs WHERE state = 'pending' AND worker LIKE '%:$slow:%'")" = 1 ] ||
  fail "the judging worker lost its run: $(Sql 'SELECT id, state, worker FROM runs')"
kill -9 "$slow"
killedMs=$(($(date +%s%N) / 1000000))
StartWorker after --db "$PG_URL" "${common[@]}"
wait "$load" || fail "the killed worker's run got no verdict: $(cat "$work/load.json")"
verdictMs=$(($(date +%s%N) / 1000000 - killedMs))
grep -q '"wrongVerdicts":0,"verdicts":1,' "$work/load.json" || fail "wrong verdict: $(cat "$work/load.json")"
# The lease (10 s) and a second at most until another worker looks.
((verdictMs <= 15000)) || fail "the killed worker's run waited $verdictMs ms after the kill"
echo "postgres_faults: start-up waited for PostgreSQL; a missing verifier lost no run;" \
  "the bound rejected one; a killed worker's run had its verdict $verdictMs ms after the kill"
