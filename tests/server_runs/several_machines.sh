#!/usr/bin/env bash
# The score table served from several machines, made on this one: network
# namespaces joined by a bridge, one for each host (PostgreSQL; two
# front-ends, HTTP servers that verify nothing; two worker hosts,
# --worker-only; Debian's nginx as the load balancer in front of both
# front-ends, with the documented tools/server/nginx.conf; the players'
# machine). Simulated players (tests/server_runs/several_machines.py)
# register, take tickets and send runs, 10 % forged, at RATE a second, while
# one front-end and one worker host are killed with SIGKILL and PostgreSQL is
# stopped and started again; a pg_dump is taken under the load. Then every
# run sent has exactly one verdict, the right one, in the database and in the
# logs; the front-ends' /metrics count theirs; the copy restores to the same
# table; and nginx's limits per address and per player hold across both
# front-ends.
# Without network namespaces (no CAP_SYS_ADMIN) every host is a loopback
# address of its own (127.0.0.11 ...), said in one line.
#
#   several_machines.sh BUILD_DIR [RUNS] [RATE]   (2,000 runs at 50 a second)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-2000}
rate=${3:-50}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/packages.bash
source "$here/../../scripts/packages.bash"
# Debian's nginx would start the system's nginx on port 80 once installed.
InstallMissingUnstarted nginx-light iproute2
export PATH=$PATH:/usr/sbin
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
server=$build/src/server/hatakebuster-server
work=$(mktemp -d)
chmod 755 "$work"
pids=()
spaces=()
Cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "${pgData:-}" ] || OnAsOwner db "$pgBin/pg_ctl" -D "$pgData" -m immediate -w stop >/dev/null 2>&1 || true
  for space in "${spaces[@]}"; do ip netns del "$space" 2>/dev/null || true; done
  [ -n "${HB_KEEP_WORK:-}" ] || rm -rf "$work"
}
trap Cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; tail -n 5 "$f"; done; exit 1; }

# --- The hosts ----------------------------------------------------------
declare -A address=([db]=10.29.0.10 [front1]=10.29.0.11 [front2]=10.29.0.12 [worker1]=10.29.0.21
  [worker2]=10.29.0.22 [balancer]=10.29.0.2 [players]=10.29.0.100)
network=10.29.0.0/24
players=()
for i in $(seq 101 160); do players+=("10.29.0.$i"); done
prefix=hb-sm$$
# On HOST COMMAND...: runs COMMAND on that host. $(Host HOST) COMMAND... &
# does so in the background with COMMAND's own process id in $!.
Host() { [ -z "${netns:-}" ] || echo "ip netns exec $prefix-$1"; }
On() {
  local host=$1
  shift
  $(Host "$host") "$@"
}
# OnAsOwner HOST COMMAND...: as the cluster's owner (postgres_cluster.bash).
OnAsOwner() {
  local host=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then On "$host" runuser -u nobody -- "$@"; else On "$host" "$@"; fi
}
# MakeHosts: the namespaces, their links to the bridge and their
# addresses; fails at the first step the machine refuses.
MakeHosts() {
  ip netns add "$prefix-switch" || return 1
  spaces+=("$prefix-switch")
  ip -n "$prefix-switch" link add bridge type bridge &&
    ip -n "$prefix-switch" link set bridge up || return 1
  local host a
  for host in "${!address[@]}"; do
    ip netns add "$prefix-$host" || return 1
    spaces+=("$prefix-$host")
    ip link add eth0 netns "$prefix-$host" type veth peer name "$host" netns "$prefix-switch" &&
      ip -n "$prefix-switch" link set "$host" master bridge up &&
      ip -n "$prefix-$host" link set lo up &&
      ip -n "$prefix-$host" addr add "${address[$host]}/24" dev eth0 &&
      ip -n "$prefix-$host" link set eth0 up || return 1
  done
  for a in "${players[@]}"; do ip -n "$prefix-players" addr add "$a/24" dev eth0 || return 1; done
}
netns=
if MakeHosts 2>"$work/netns.err"; then
  netns=1
  echo "several_machines: 7 hosts in network namespaces on a bridge ($network)"
else
  for space in "${spaces[@]}"; do ip netns del "$space" 2>/dev/null || true; done
  spaces=()
  address=([db]=127.0.0.11 [front1]=127.0.0.12 [front2]=127.0.0.13 [worker1]=127.0.0.14
    [worker2]=127.0.0.15 [balancer]=127.0.0.16 [players]=127.0.0.17)
  network=127.0.0.0/8
  players=()
  for i in $(seq 101 160); do players+=("127.0.1.$i"); done
  echo "several_machines: no network namespaces here ($(head -n 1 "$work/netns.err" | head -c 100)):" \
    "each host is a loopback address of its own (127.0.0.11 ...) instead"
fi

# --- PostgreSQL ---------------------------------------------------------
pgPort=21210
pgDir=$work/postgres
mkdir -p "$pgDir"
[ "$(id -u)" -ne 0 ] || chown nobody "$pgDir"
pgData=$pgDir/data
AsOwner "$pgBin/initdb" -D "$pgData" -A trust -U hb -E UTF8 --locale=C.UTF-8 >"$pgDir/initdb.log" 2>&1 ||
  fail "initdb: $(cat "$pgDir/initdb.log")"
echo "host all all $network trust" | AsOwner tee -a "$pgData/pg_hba.conf" >/dev/null
PgStart() {
  OnAsOwner db "$pgBin/pg_ctl" -D "$pgData" -l "$pgDir/server.log" -w -t 30 \
    -o "-c listen_addresses=${address[db]} -p $pgPort -k $pgDir -c max_connections=200 -c fsync=off" start >/dev/null
}
PgStart || fail "PostgreSQL did not start: $(tail -n 5 "$pgDir/server.log")"
db="postgresql://hb@${address[db]}:$pgPort/postgres"
Sql() { On db "$pgBin/psql" -qAtX -d "$db" -c "$1"; }
# The events of the load, as commands of their own (host.sh FUNCTION): the
# outage, PostgreSQL stopped as an operator stops it, down for 3 s and
# started; and the copy, pg_dump's custom format taken while runs arrive.
dump=$work/under-load.dump
{
  echo "#!/usr/bin/env bash"
  echo "set -e"
  declare -p netns prefix pgBin pgData pgDir pgPort db dump address
  declare -f Host On OnAsOwner PgStart
  echo 'Restart() { OnAsOwner db "$pgBin/pg_ctl" -D "$pgData" -m fast -w stop >/dev/null; sleep 3; PgStart; }'
  echo 'Backup() { On db "$pgBin/pg_dump" -Fc -d "$db" -f "$dump"; }'
  echo '"$@"'
} >"$work/host.sh"

# --- The front-ends and the workers -------------------------------------
# Behind nginx the server sees nginx's address for every client: its own
# limits per address are left to nginx (docs/server.md).
common=(--db "$db" --log-format json --ticket-age 140 --slack 60 --rate 0)
declare -A pid
# Start NAME HOST OPTION...: NAME's output in $work/NAME.out and .log.
Start() {
  local name=$1 host=$2
  shift 2
  $(Host "$host") "$server" "${common[@]}" "$@" >"$work/$name.out" 2>"$work/$name.log" &
  pid[$name]=$!
  pids+=($!)
}
Start front1 front1 --listen "${address[front1]}:21211" --workers 0 --max-per-address 4096 --metrics-from "$network"
Start front2 front2 --listen "${address[front2]}:21211" --workers 0 --max-per-address 4096 --metrics-from "$network"
# A worker's --listen is for its own /healthz, /readyz and /metrics, where
# the build serves them there.
Start worker1 worker1 --worker-only --workers 2 --listen "${address[worker1]}:21213" --metrics-from "$network"
Start worker2 worker2 --worker-only --workers 2 --listen "${address[worker2]}:21213" --metrics-from "$network"
for host in front1 front2; do
  for _ in $(seq 100); do grep -q listening "$work/$host.out" && break; sleep 0.1; done
  grep -q listening "$work/$host.out" || fail "$host did not start"
done

# --- nginx --------------------------------------------------------------
# The documented site, with the balancer's address, plain HTTP (TLS is not
# what is tested here) and the two front-ends as its upstream.
site=$(cat "$here/../../tools/server/nginx.conf")
Substitute() {
  [ "$(grep -cF -- "$1" <<<"$site")" = 1 ] || fail "tools/server/nginx.conf has not one line of: $1"
  site=${site/"$1"/"$2"}
}
Substitute "listen 443 ssl;" "listen ${address[balancer]}:21212;"
Substitute "ssl_certificate /etc/letsencrypt/live/scores.example/fullchain.pem;" ""
Substitute "ssl_certificate_key /etc/letsencrypt/live/scores.example/privkey.pem;" ""
Substitute "ssl_protocols TLSv1.2 TLSv1.3;" ""
Substitute "server 127.0.0.1:8080 max_fails=1 fail_timeout=10s;" \
  "server ${address[front1]}:21211 max_fails=1 fail_timeout=10s; server ${address[front2]}:21211 max_fails=1 fail_timeout=10s;"
front=$work/nginx
mkdir -p "$front"
printf '%s\n' "$site" >"$front/site.conf"
{
  echo "daemon off; worker_processes 2; pid $front/nginx.pid; error_log $front/error.log info;"
  [ "$(id -u)" -ne 0 ] || echo "user root root;"
  echo "events { worker_connections 4096; }"
  echo "http { access_log $front/access.log;"
  for kind in client_body proxy fastcgi uwsgi scgi; do echo "${kind}_temp_path $front/$kind;"; done
  echo "include $front/site.conf; }"
} >"$front/nginx.conf"
$(Host balancer) nginx -p "$front" -e "$front/error.log" -c "$front/nginx.conf" 2>"$work/nginx.log" &
pids+=($!)
lb="http://${address[balancer]}:21212"
for _ in $(seq 100); do On players curl -s -o /dev/null "$lb/healthz" && break; sleep 0.1; done
On players curl -sf -o /dev/null "$lb/healthz" || fail "nginx did not start: $(tail -n 5 "$front/error.log")"

# --- The load -----------------------------------------------------------
# A fifth of the way through one front-end dies, the copy is taken at a
# quarter, PostgreSQL is restarted at two fifths, one worker host dies at
# four fifths.
sources=$(IFS=,; echo "${players[*]}")
On players python3 "$here/several_machines.py" load --url "$lb" --sources "$sources" --runs "$runs" \
  --rate "$rate" --recorder "$build/tools/bench/server_load --record" \
  --event "$((runs / 5))" "kill front1" "kill -9 ${pid[front1]}" \
  --event "$((runs / 4))" "backup" "bash $work/host.sh Backup" \
  --event "$((runs * 2 / 5))" "restart postgres" "bash $work/host.sh Restart" \
  --event "$((runs * 4 / 5))" "kill worker1" "kill -9 ${pid[worker1]}" \
  --out "$work/load.json" 2>"$work/load.log" || fail "the load: $(tail -n 5 "$work/load.log")"
cat "$work/load.log"

# --- The copy -----------------------------------------------------------
Sql "CREATE DATABASE restored" || fail "CREATE DATABASE restored"
On db "$pgBin/pg_restore" --exit-on-error --no-owner -d "${db%/*}/restored" "$dump" || fail "pg_restore"

# --- The limits across the front-ends -----------------------------------
# front1 is started again, and taken back by nginx once its fail_timeout
# is over, so that both front-ends serve the requests of one client.
Start front1again front1 --listen "${address[front1]}:21211" --workers 0 --max-per-address 4096 \
  --metrics-from "$network"
for _ in $(seq 100); do grep -q listening "$work/front1again.out" && break; sleep 0.1; done
sleep 11
# Metric NAME HOST WHEN [PORT]: the figures of NAME on HOST (none if it
# serves none).
Metric() { On players curl -s "http://${address[$2]}:${4:-21211}/metrics" >"$work/$1.$3.metrics" || true; }
Metric front1again front1 before
Metric front2 front2 before
On players python3 "$here/several_machines.py" limit --url "$lb" \
  --sources "${address[players]},${players[0]},${players[1]},${players[2]},${players[3]}" \
  --out "$work/limit.json" || fail "the limit"
Metric front1again front1 after
Metric front2 front2 after
Metric worker2 worker2 after 21213

# --- The checks ---------------------------------------------------------
On players python3 "$here/several_machines.py" check --work "$work" --db "$db" --psql "$pgBin/psql" ||
  fail "the checks"
echo "several_machines: passed"
