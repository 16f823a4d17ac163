#!/usr/bin/env bash
# The storage layer on a real PostgreSQL 15: the storage tests of test_server
# (ranks, pages, a write that waits past the statement timeout) against a
# cluster of their own; then the real server with that cluster frozen
# (SIGSTOP of the postmaster and its backends, as a hung host would be):
# every request answers an error within the bound instead of waiting, each
# logged in one line, and once the cluster runs again the server answers
# again on new connections. /readyz says so all along: ready, then 503
# naming the database within its bound (frozen, and closed), and ready again.
#
#   postgres_storage.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
frozen=()
thaw() { [ ${#frozen[@]} -eq 0 ] || kill -CONT "${frozen[@]}" 2>/dev/null || true; }
trap 'thaw; StopServers; StopPostgres; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; tail -n 20 "$f"; done; exit 1; }

StartPostgres "$work"
HB_TEST_POSTGRES_URL=$PG_URL "$build/tests/test_server" --gtest_filter='Backend/*.*/postgres' \
  >"$work/gtest.log" 2>&1 || { cat "$work/gtest.log"; fail "the storage tests on PostgreSQL"; }
grep -q SKIPPED "$work/gtest.log" && fail "a storage test was skipped: $(grep SKIPPED "$work/gtest.log")"
grep '^\[  PASSED' "$work/gtest.log"

StartServer server --db "$PG_URL" --workers 0 --rate 0
status() { curl -s -o /dev/null -w '%{http_code}' --max-time 30 "$@"; }
[ "$(status -X POST -H 'Content-Type: application/json' -d '{"name":"frozen"}' "$url/api/v1/players")" = 201 ] ||
  fail "no player"
[ "$(status "$url/api/v1/scores")" = 200 ] || fail "no table"
[ "$(status "$url/readyz")" = 200 ] || fail "not ready before the freeze: $(curl -s "$url/readyz")"
# /readyz with the database away: 503 within its bound, the database's
# check failed, the process alive (/healthz).
NotReady() {
  local answer code seconds
  answer=$(curl -s -w '\n%{http_code} %{time_total}' --max-time 30 "$url/readyz")
  read -r code seconds < <(tail -n 1 <<<"$answer")
  echo "readyz $1: $code in $seconds s: $(head -n 1 <<<"$answer")"
  [ "$code" = 503 ] || fail "readyz answered $code $1"
  head -n 1 <<<"$answer" | python3 -c 'import json, sys; c = json.load(sys.stdin)["checks"]; sys.exit(c["database"] == "ok")' ||
    fail "readyz $1 does not name the database"
  awk -v s="$seconds" 'BEGIN { exit !(s < 10) }' || fail "readyz waited $seconds s $1"
  [ "$(status "$url/healthz")" = 200 ] || fail "healthz $1"
}

# Freeze the cluster: its postmaster and every backend.
postmaster=$(head -n 1 "$pgDir/data/postmaster.pid")
mapfile -t frozen < <(echo "$postmaster"; ps -o pid= --ppid "$postmaster" | tr -d ' ')
kill -STOP "${frozen[@]}"
clients=()
for i in $(seq 8); do
  path=/api/v1/scores
  ((i % 2)) && path=/api/v1/runs/1
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --max-time 30 "$url$path" >"$work/frozen.$i" &
  clients+=($!)
done
NotReady "with the database frozen"
for pid in "${clients[@]}"; do wait "$pid" || true; done
for i in $(seq 8); do
  read -r code seconds <"$work/frozen.$i"
  echo "frozen request $i: $code in $seconds s"
  [ "$code" != 200 ] && [ "$code" != 000 ] || fail "request $i answered $code with the database frozen"
  # The deadline (6 s) or the connect timeout (3 s), and a little.
  awk -v s="$seconds" 'BEGIN { exit !(s < 10) }' || fail "request $i waited $seconds s"
done
thaw
frozen=()
for _ in $(seq 50); do
  [ "$(status "$url/api/v1/scores")" = 200 ] && break
  sleep 0.2
done
[ "$(status "$url/api/v1/scores")" = 200 ] || fail "the server did not answer again after the thaw"
# Run 1 is one of the storage tests'.
[ "$(status "$url/api/v1/runs/1")" = 200 ] || fail "a run after the thaw"
[ "$(status "$url/readyz")" = 200 ] || fail "not ready after the thaw: $(curl -s "$url/readyz")"
errors=$(curl -s "$url/metrics" | sed -n 's/^hatakebuster_database_errors_total //p')
echo "database errors counted: $errors"
[ "${errors:-0}" -gt 0 ] || fail "the database's errors were not counted"
# Closed: the cluster stopped, then started again.
StopPostgres
NotReady "with the database closed"
AsOwner "$pgBin/pg_ctl" -D "$pgDir/data" -l "$pgDir/restart.log" -w -t 30 \
  -o "-c listen_addresses=127.0.0.1 -p $pgPort -k $pgDir -c max_connections=200 -c fsync=off" start >/dev/null
for _ in $(seq 50); do
  [ "$(status "$url/readyz")" = 200 ] && break
  sleep 0.2
done
[ "$(status "$url/readyz")" = 200 ] || fail "not ready after the restart: $(curl -s "$url/readyz")"
grep -q 'PostgreSQL' "$work/server.log" || fail "the timeouts were not logged"
# Every line of the log is a line of the server's.
! grep -v '^hatakebuster-server' "$work/server.log" || fail "a log line was broken over lines"
echo "postgres_storage: the storage tests passed; with the database frozen every request answered within its bound, and readyz said so"
