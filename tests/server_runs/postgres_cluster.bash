# Sourced by the PostgreSQL tests and benchmarks: starts a PostgreSQL 15
# cluster of their own (initdb and pg_ctl in a temporary folder, as a
# non-root user, on a free port on 127.0.0.1) and stops it at exit.
#
#   StartPostgres FOLDER [PORT]   sets PG_URL (PORT: a free one by default);
#                                 StopPostgres is called by the EXIT trap

pgBin=/usr/lib/postgresql/15/bin

# Runs a command as the cluster's owner: this user, or "nobody" under root
# (PostgreSQL refuses to run as root).
AsOwner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

FreePort() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

StartPostgres() {
  pgDir="$1/postgres"
  mkdir -p "$pgDir"
  [ "$(id -u)" -eq 0 ] && chown nobody "$pgDir" && chmod 755 "$1"
  AsOwner "$pgBin/initdb" -D "$pgDir/data" -A trust -U hb -E UTF8 --locale=C.UTF-8 >"$pgDir/initdb.log" 2>&1 ||
    { cat "$pgDir/initdb.log"; return 1; }
  pgPort=${2:-$(FreePort)}
  AsOwner "$pgBin/pg_ctl" -D "$pgDir/data" -l "$pgDir/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $pgPort -k $pgDir -c max_connections=200 -c fsync=off" start >/dev/null ||
    { cat "$pgDir/server.log"; return 1; }
  PG_URL="postgresql://hb@127.0.0.1:$pgPort/postgres"
  export PG_URL
}

StopPostgres() {
  [ -n "${pgDir:-}" ] && [ -d "$pgDir/data" ] &&
    AsOwner "$pgBin/pg_ctl" -D "$pgDir/data" -m immediate -w stop >/dev/null 2>&1
  true
}
