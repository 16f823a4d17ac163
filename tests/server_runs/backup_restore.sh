#!/usr/bin/env bash
# Backups taken while a load of runs is submitted, restored and served: on
# SQLite with `hatakebuster-server backup`, on PostgreSQL with pg_dump -Fc
# and pg_restore into a fresh database. For each: the copy taken under load
# has every run it holds with the verdict the source gave it and ranks that
# are its places; a server on it judges the runs that were pending in it as
# the source did, so that its table is the source's up to the copy's last
# run; it verifies a new round played by the real game; and a copy taken
# once the load is over serves every page and answer byte for byte as the
# source does. Then the backup's refusals with the real binary, each one
# line with its status and no file left.
#
#   backup_restore.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-200}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=postgres_cluster.bash
source "$here/postgres_cluster.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; StopPostgres; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; tail -n 20 "$f"; done; exit 1; }
server="$build/src/server/hatakebuster-server"
common=(--slack 3600 --rate 0)

# Stops the server started last.
StopLast() {
  kill "${serverPids[-1]}"
  wait "${serverPids[-1]}" 2>/dev/null || true
  unset 'serverPids[-1]'
}

Code() { curl -s -o /dev/null -w '%{http_code}' "$1"; }

# Load NAME: server_load's runs against the server at $url in the
# background (loadPid); returns once a third of them have been received.
Load() {
  "$build/tools/bench/server_load" --port "${url##*:}" --offset-file "$work/$1.offset" --runs "$runs" \
    --forged 10 --rate 20 >"$work/$1-load.json" 2>"$work/$1-load.log" &
  loadPid=$!
  local _
  for _ in $(seq 1200); do
    [ "$(Code "$url/api/v1/runs/$((runs / 3))")" = 200 ] && return
    sleep 0.1
  done
  fail "$1: the load did not start"
}

LoadDone() {
  wait "$loadPid" || fail "$1: wrong or missing verdicts: $(cat "$work/$1-load.json")"
  grep -q "\"verdicts\":$runs," "$work/$1-load.json" || fail "$1: not every run has a verdict"
}

# Restored NAME SOURCE_URL COPY_DB QUIET_DB: the checks above, on servers
# started on COPY_DB (taken under load) and QUIET_DB (taken after it).
Restored() {
  local name=$1 source=$2 copy=$3 quiet=$4
  StartServer "$name-copy" --db "$copy" --workers 0 "${common[@]}"
  python3 "$here/backup_compare.py" taken "$source" "$url" >"$work/$name-taken.json" ||
    fail "$name: $(cat "$work/$name-taken.json")"
  echo "$name: the copy under load: $(cat "$work/$name-taken.json")"
  local last
  last=$(sed -n 's/.*"last": \([0-9]*\).*/\1/p' "$work/$name-taken.json")
  # The copy is the table at one moment while the backup ran.
  read -r before after <"$work/$name-during"
  ((before < after && before <= last && last <= after)) ||
    fail "$name: the copy's last run $last, the source's $before before the backup and $after after"
  echo "$name: the source's last run was $before before the backup, $after after it; the copy's last is $last"
  StopLast
  # The source's clock: the leases of runs claimed when the copy was taken
  # run out on it.
  cp "$work/$name.offset" "$work/$name-restored.offset"
  StartServer "$name-judging" --db "$copy" --workers 2 --clock-offset-file "$work/$name-restored.offset" "${common[@]}"
  python3 "$here/backup_compare.py" judged "$source" "$url" "$last" || fail "$name: judged otherwise"
  echo 0 >"$work/$name-restored.offset"
  python3 "$here/played_runs.py" "$url" "$build/hatakebuster" "$work/$name-restored.offset" "$work/$name-play" \
    "$work/$name-played.json" "復元 $name" || fail "$name: a new round on the restored table"
  echo "$name: the restored table verified a new round: $(cat "$work/$name-played.json")"
  StopLast
  StartServer "$name-quiet" --db "$quiet" --workers 0 "${common[@]}"
  python3 "$here/backup_compare.py" same "$source" "$url" || fail "$name: the quiet copy differs"
  StopLast
}

# SQLite: the server's own backup, in small steps so that runs arrive
# between them.
StartServer sqlite --db "$work/scores.sqlite" --workers 2 --clock-offset-file "$work/sqlite.offset" "${common[@]}"
sqliteUrl=$url
Load sqlite
before=$(python3 "$here/backup_compare.py" last "$url")
"$server" backup --db "$work/scores.sqlite" --to "$work/under-load.sqlite" --pages-per-step 8 \
  --pause-ms 20 >"$work/backup.out" || fail "the backup under load"
echo "$before $(python3 "$here/backup_compare.py" last "$url")" >"$work/sqlite-during"
echo "sqlite: $(cat "$work/backup.out")"
LoadDone sqlite
"$server" backup --db "$work/scores.sqlite" --to "$work/quiet.sqlite" >/dev/null || fail "the quiet backup"
cp "$work/under-load.sqlite" "$work/restored.sqlite"
cp "$work/quiet.sqlite" "$work/restored-quiet.sqlite"
Restored sqlite "$sqliteUrl" "$work/restored.sqlite" "$work/restored-quiet.sqlite"

# PostgreSQL: pg_dump while the load goes on, pg_restore into fresh databases.
StartPostgres "$work"
StartServer postgres --db "$PG_URL" --workers 2 --clock-offset-file "$work/postgres.offset" "${common[@]}"
postgresUrl=$url
Load postgres
before=$(python3 "$here/backup_compare.py" last "$url")
"$pgBin/pg_dump" -Fc -d "$PG_URL" -f "$work/under-load.dump" || fail "pg_dump under load"
echo "$before $(python3 "$here/backup_compare.py" last "$url")" >"$work/postgres-during"
LoadDone postgres
"$pgBin/pg_dump" -Fc -d "$PG_URL" -f "$work/quiet.dump" || fail "pg_dump after the load"
for db in restored quiet; do
  "$pgBin/psql" -q -d "$PG_URL" -c "CREATE DATABASE $db" || fail "CREATE DATABASE $db"
  "$pgBin/pg_restore" --exit-on-error --no-owner -d "${PG_URL%/*}/$db" \
    "$work/$([ $db = restored ] && echo under-load || echo quiet).dump" || fail "pg_restore into $db"
done
Restored postgres "$postgresUrl" "${PG_URL%/*}/restored" "${PG_URL%/*}/quiet"
StopServers

# The refusals: one line on stderr each, its status, nothing written.
printf 'the copy of yesterday' >"$work/old.sqlite"
printf 'not a table' >"$work/notes.txt"
Refused() {
  local status=$1 says=$2
  shift 2
  local got=0
  "$server" backup "$@" >"$work/refused.out" 2>"$work/refused.err" || got=$?
  [ "$got" = "$status" ] || fail "backup $*: status $got, not $status: $(cat "$work/refused.err")"
  [ "$(wc -l <"$work/refused.err")" = 1 ] && [ ! -s "$work/refused.out" ] ||
    fail "backup $*: not one line: $(cat "$work/refused.err")"
  grep -qF -- "$says" "$work/refused.err" || fail "backup $*: $(cat "$work/refused.err")"
}
Refused 1 "old.sqlite exists (--force replaces it)" --db "$work/scores.sqlite" --to "$work/old.sqlite"
Refused 1 "cannot create the copy: No such file or directory" --db "$work/scores.sqlite" --to "$work/gone/copy.sqlite"
Refused 1 "cannot read the database: No such file or directory" --db "$work/none.sqlite" --to "$work/copy.sqlite"
Refused 1 "notes.txt: file is not a database" --db "$work/notes.txt" --to "$work/copy.sqlite"
Refused 2 "backed up with pg_dump -Fc" --db "$PG_URL" --to "$work/copy.sqlite"
Refused 2 "backup: needs --db FILE and --to COPY" --db "$work/scores.sqlite"
Refused 2 "unknown option --into" --db "$work/scores.sqlite" --into "$work/copy.sqlite"
Refused 2 '--pages-per-step: bad value "0"' --db "$work/scores.sqlite" --to "$work/copy.sqlite" --pages-per-step 0
[ "$(cat "$work/old.sqlite")" = "the copy of yesterday" ] || fail "the old copy was touched"
leftover=$(find "$work" -maxdepth 2 -name 'copy.sqlite*' -o -maxdepth 2 -name '*.tmp*')
[ -z "$leftover" ] || fail "files left: $leftover"
"$server" backup --db "$work/scores.sqlite" --to "$work/old.sqlite" --force >/dev/null || fail "--force"
echo "backup_restore: $runs runs under load on SQLite and PostgreSQL, restored, the same table"
