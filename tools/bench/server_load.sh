#!/usr/bin/env bash
# The score server's load run: a PostgreSQL 15 cluster of its own, one HTTP
# server, two worker processes, and server_load's submissions (default 2,000,
# 10 % forged, 30 a second). Prints server_load's JSON line: wrong verdicts,
# verdicts, the 50th and 95th percentiles and the largest time from
# submission to verdict, and verdicts a second.
#
#   tools/bench/server_load.sh BUILD_DIR [RUNS] [RATE]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-2000}
rate=${3:-30}
here=$(cd "$(dirname "$0")/../../tests/server_runs" && pwd)
# shellcheck source=../../tests/server_runs/postgres_cluster.bash
source "$here/postgres_cluster.bash"
# shellcheck source=../../tests/server_runs/server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; StopPostgres; rm -rf "$work"' EXIT
StartOnPostgres
"$build/tools/bench/server_load" --port "${url##*:}" --offset-file "$work/offset" --runs "$runs" \
  --forged 10 --rate "$rate"
