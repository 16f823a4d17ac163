#!/usr/bin/env bash
# The web build playing online: first the page's online client
# (web/online.js) under Node against a scripted server, case by case
# (tests/web/online_client_test.mjs); then the page, served by a real
# hatakebuster-server (SQLite, --web-root) from the same address, plays a
# round in Debian's chromium (tests/web/online_test.mjs); the screenshots
# are kept in BUILD_DIR/web-online/.
#
#   online_page.sh BUILD_DIR WEB_DIR   (the native build with the server, and
#                                       scripts/web.sh's build/web)
set -euo pipefail
build=$(cd "$1" && pwd)
web=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/src/server/hatakebuster-server" ] || { echo "online_page: no server in $build" >&2; exit 2; }
if [ ! -f "$web/hatakebuster.js" ] || [ ! -f "$web/online_page.js" ]; then
  echo "online_page: no web build in $web (scripts/web.sh)" >&2
  exit 2
fi
# shellcheck source=../server_runs/server.bash
source "$here/../server_runs/server.bash"
url=  # set by StartServer
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT

node "$here/online_client_test.mjs"
(cd "$here/.." && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
# Real time: the round takes as long to reach the server as it takes to play.
StartServer server --db "$work/scores.sqlite" --web-root "$web" --rate 0
shots="$build/web-online"
mkdir -p "$shots"
if ! node "$here/online_test.mjs" "$url" "$work/scores.sqlite" "$shots" "$web"; then
  echo "online_page: the server's log:"
  cat "$work/server.log"
  exit 1
fi
echo "online_page: screenshots in $shots"
