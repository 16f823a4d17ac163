#!/usr/bin/env bash
# Sets up, builds and starts a score server of your own on SQLite: installs
# only what hatakebuster-server needs from Debian's archive (a compiler,
# Boost, SQLite, ICU, OpenSSL, nlohmann-json; no SDL, no PostgreSQL, no
# browser), builds only the server in build/server and starts it on
# 127.0.0.1. Ctrl+C stops it; the table stays in its file.
#
#   scripts/server.sh [--port N] [--build-only] [SERVER-OPTION...]
#
# The table is build/server/scores.sqlite (in the sources) unless a --db
# among the options names another (the last of an option given twice
# counts); --port (default 8080) gives the port of --listen 127.0.0.1:PORT,
# and a --listen of your own overrides it. Every other option goes to hatakebuster-server as it is
# (hatakebuster-server --help, docs/server.md), its paths read from the
# folder you start it in.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

port=8080
buildOnly=0
options=()
while (($#)); do
  case $1 in
    --port)
      (($# > 1)) || { echo "server.sh: --port needs a number" >&2; exit 2; }
      port=$2
      shift 2
      ;;
    --port=*) port=${1#--port=}; shift ;;
    --build-only) buildOnly=1; shift ;;
    *) options+=("$1"); shift ;;
  esac
done
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port > 65535)); then
  echo "server.sh: --port $port: expected a port from 0 to 65535" >&2
  exit 2
fi
port=$((10#$port))

# shellcheck source=packages.bash
source "$root/scripts/packages.bash"
InstallMissing g++ cmake pkg-config \
  libboost-dev nlohmann-json3-dev libsqlite3-dev libicu-dev libssl-dev

build=$root/build/server
# The rules and the server alone: the game, its tests and benchmarks are
# not configured (HB_GAME=OFF needs no SDL).
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHB_WERROR=ON \
  -DHB_GAME=OFF -DHB_TESTS=OFF -DHB_BENCHMARKS=OFF -DHB_SERVER=ON >/dev/null
# The server's folder is configured only where its libraries were found.
[ -d "$build/src/server" ] ||
  { echo "server.sh: the server's libraries were not found (cmake -S $root -B $build says which)" >&2; exit 1; }
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target hatakebuster-server
((buildOnly)) && exit 0

echo "server.sh: the table is $build/scores.sqlite unless --db says otherwise; open the" \
  "address below, and play with: hatakebuster --online http://127.0.0.1:$port --name NAME"
exec "$build/src/server/hatakebuster-server" --db "$build/scores.sqlite" \
  --listen "127.0.0.1:$port" "${options[@]}"
