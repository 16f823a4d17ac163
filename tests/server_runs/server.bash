# Sourced by the server's whole-program tests: starts hatakebuster-server on
# a free port of 127.0.0.1 and stops every server it started at exit.
#
#   StartServer NAME OPTION...   starts one (stdout NAME.out, stderr NAME.log in
#                                $work) and sets url to its address
#   StartWorker NAME OPTION...   starts a --worker-only process; sets workerPid
#   StartOnPostgres OPTION...    a PostgreSQL cluster of its own (source
#                                postgres_cluster.bash first), an HTTP server
#                                that verifies nothing and two worker processes
#                                of one worker each, all with a test clock in
#                                $work/offset (0) and OPTION...; sets url and
#                                firstWorker
#   json EXPRESSION              prints EXPRESSION of d, the JSON object read
#                                from stdin (python3)

serverPids=()

json() { python3 -c "import json,sys; d = json.load(sys.stdin); print($1)"; }

StopServers() {
  local pid
  for pid in "${serverPids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${serverPids[@]}"; do wait "$pid" 2>/dev/null || true; done
  serverPids=()
}

StartServer() {
  local name=$1
  shift
  "$build/src/server/hatakebuster-server" --listen 127.0.0.1:0 "$@" >"$work/$name.out" 2>"$work/$name.log" &
  serverPids+=($!)
  local _
  for _ in $(seq 100); do grep -q listening "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  url="http://127.0.0.1:$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/$name.out")"
  grep -q listening "$work/$name.out" || { echo "FAIL: the server did not start"; cat "$work/$name.log"; exit 1; }
}

StartWorker() {
  local name=$1
  shift
  "$build/src/server/hatakebuster-server" --worker-only "$@" 2>"$work/$name.log" &
  workerPid=$!
  serverPids+=($workerPid)
}

StartOnPostgres() {
  StartPostgres "$work"
  echo 0 >"$work/offset"
  local common=(--db "$PG_URL" --clock-offset-file "$work/offset" --slack 3600 --rate 0 "$@")
  StartServer server "${common[@]}" --workers 0
  StartWorker worker1 "${common[@]}" --workers 1
  firstWorker=$workerPid
  StartWorker worker2 "${common[@]}" --workers 1
}
