#!/usr/bin/env bash
# Hostile clients against the real score server, a row at a time, while an
# honest client keeps playing (tests/server_runs/hostile_clients.py has the
# table): on SQLite with a web root that holds a symlink out of it and a
# build folder's file, then on a PostgreSQL cluster of its own, frozen for
# 20 s. One line per row; fails if a row fails.
#
#   hostile_clients.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
# shellcheck source=server.bash
source "$here/server.bash"
# 2,000 idle connections and 500 slow ones, on both sides of loopback.
ulimit -n 8192 2>/dev/null || ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d)
trap 'StopServers; StopPostgres; rm -rf "$work"' EXIT
server=$build/src/server/hatakebuster-server

# The page, a link out of the web root and a file of a build folder.
mkdir "$work/web"
printf '<!doctype html>\n<title>web root</title>\n<p>hostile-clients page</p>\n' >"$work/web/index.html"
mkdir "$work/secrets"
printf 'root:x:0:0\n' >"$work/secrets/passwd"
printf 'the host\n' >"$work/secrets/hostname"
ln -s "$work/secrets" "$work/web/link-etc"
printf 'CMAKE_BUILD_TYPE:STRING=Release\n' >"$work/web/CMakeCache.txt"

# Short limits, where the server has options for them, so that the slow
# clients' rows take seconds.
limits=()
requestTimeout=0
idleTimeout=0
help=$("$server" --help)
if grep -q -- --request-timeout <<<"$help"; then
  requestTimeout=4
  limits+=(--request-timeout "$requestTimeout")
fi
if grep -q -- --idle-timeout <<<"$help"; then
  idleTimeout=3
  limits+=(--idle-timeout "$idleTimeout")
fi
echo 0 >"$work/offset"
common=(--clock-offset-file "$work/offset" --slack 3600 --rate 0 "${limits[@]}")
table() {  # table NAME ROW...: the rows against the server NAME, started last
  local name=$1
  shift
  python3 "$here/hostile_clients.py" --url "$url" --pid "${serverPids[-1]}" --log "$work/$name.log" \
    --server "$server" --game "$build/hatakebuster" --work "$work" --offset-file "$work/offset" \
    --request-timeout "$requestTimeout" --idle-timeout "$idleTimeout" "$@"
}

status=0
StartServer sqlite --db "$work/scores.sqlite" --web-root "$work/web" "${common[@]}"
table sqlite offset-1e18 web-root names nul framing kept-connection connect-burst verifier \
  slowloris-64 slowloris-500 idle-2000 chunked-256MB headers-400MB \
  -- --slack 3600 --rate 0 "${limits[@]}" || status=1
StopServers

StartPostgres "$work"
StartServer postgres --db "$PG_URL" "${common[@]}"
table postgres --postgres-data "$pgDir/data" nul offset-1e18 frozen-postgres || status=1
if ((status)); then
  echo "hostile_clients: FAILED; the servers' logs end:"
  tail -n 5 "$work"/sqlite.log "$work"/postgres.log
  exit 1
fi
echo "hostile_clients: every row passed"
