#!/usr/bin/env bash
# Builds and tests the online score table's server on a fresh Debian 12
# machine: installs its libraries, PostgreSQL 15 and Debian's chromium, builds
# the server (and the game, for the end-to-end run), runs its unit and
# loopback tests on a real SQLite file, the PostgreSQL run with two worker
# processes (one killed with SIGKILL), the PostgreSQL faults of ours (a
# database late at start-up, a verifier missing, a worker killed while it
# judges), the storage tests on PostgreSQL and the server with its database
# frozen, backups taken under load on SQLite and PostgreSQL and restored, a
# fresh clone's ./scripts/play.sh build playing online, the page
# in a real browser, the web build playing online against it, a table of
# hostile clients, the documented nginx in front of the server, and the table
# served from several machines (network namespaces) under load.
#
#   scripts/test-server.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packages.bash
source scripts/packages.bash

InstallMissing g++ cmake pkg-config libgtest-dev python3 \
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev libvorbis-dev \
  fonts-ipafont-gothic fonts-ipafont-mincho \
  libboost-dev nlohmann-json3-dev libsqlite3-dev libicu-dev libpqxx-dev libssl-dev libcpp-httplib-dev \
  postgresql-15 chromium nodejs libcurl4-openssl-dev curl openssl
start=$SECONDS

cmake --preset default >/dev/null
cmake --build build/default -j2 --target hatakebuster-server test_server fuzz_corpus_server_request fuzz_corpus_server_options server_load verify_throughput hatakebuster assets
# ServerTests CTEST-OPTION...: the tests labelled "server" (tests/server and
# the server's fuzz corpus) of the build the options name; fails if a stale
# build lists no more than a few.
ServerTests() {
  local count
  count=$(ctest "$@" -N -L '^server$' | sed -n 's/^Total Tests: //p')
  ((count > 10)) || { echo "test-server: only ${count:-0} server tests ($*)" >&2; return 1; }
  ctest "$@" --output-on-failure -L '^server$' -j2
}
ServerTests --test-dir build/default
bash tools/check_layers.sh src --links build/default/layer_links.txt
# Under AddressSanitizer and UndefinedBehaviorSanitizer too, where the test
# suite's sanitizer build is there to build on (scripts/test.sh makes it):
# only the server's parts are built anew.
if [ -d build/asan ]; then
  cmake --preset asan >/dev/null
  cmake --build build/asan -j2 --target test_server hatakebuster-server fuzz_corpus_server_request fuzz_corpus_server_options
  ServerTests --preset asan
fi
bash tests/server_runs/postgres_workers.sh build/default 80
bash tests/server_runs/postgres_names.sh build/default
bash tests/server_runs/postgres_faults.sh build/default
bash tests/server_runs/postgres_storage.sh build/default
bash tests/server_runs/admin_commands.sh build/default
bash tests/server_runs/backup_restore.sh build/default 200
bash tests/server_runs/online_game.sh build/default
bash tests/server_runs/race_game.sh build/default
# A fresh clone of the sources, built by ./scripts/play.sh, plays online.
bash tests/server_runs/fresh_clone.sh build/default
command -v npm >/dev/null || InstallMissing npm
bash tests/server_runs/page_in_browser.sh build/default
bash tests/server_runs/daily_game.sh build/default --page
# The web build playing online against the server, from the same address: a
# round in real time in chromium (scripts/test-web.sh has built the page;
# scripts/web.sh only brings it up to date then).
./scripts/web.sh
InstallMissing python3-pil
bash tests/web/online_page.sh build/default build/web/page
bash tests/server_runs/device_game.sh build/default --page build/web/page
# Hostile clients against the live server (SQLite, then PostgreSQL frozen
# for a while), and the documented nginx in front of it.
bash tests/server_runs/hostile_clients.sh build/default
bash tests/server_runs/nginx_front.sh build/default
# Several machines in network namespaces: two front-ends behind nginx, two
# worker hosts, one of each killed and PostgreSQL restarted under load.
bash tests/server_runs/several_machines.sh build/default 2000
echo "test-server: passed in $((SECONDS - start)) s (after the packages)"
