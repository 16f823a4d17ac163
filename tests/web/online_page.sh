#!/usr/bin/env bash
# The web build playing online: first the page's online client
# (web/online.js) under Node against a scripted server, case by case
# (tests/web/online_client_test.mjs); then the page, served by a real
# hatakebuster-server (SQLite, --web-root) from the same address, plays a
# round in Debian's chromium (tests/web/online_test.mjs); the screenshots
# are kept in BUILD_DIR/web-online/.
#
#   online_page.sh BUILD_DIR PAGE_DIR   (the native build with the server, and
#                                        scripts/web.sh's build/web/page)
set -euo pipefail
build=$(cd "$1" && pwd)
web=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/src/server/hatakebuster-server" ] || { echo "online_page: no server in $build" >&2; exit 2; }
if [ ! -f "$web/hatakebuster.js" ] || [ ! -f "$web/online_page.js" ]; then
  echo "online_page: no page in $web (scripts/web.sh builds build/web/page)" >&2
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

# The page's folder as the server sends it: every file with its type,
# gzipped where it has a gzipped twin (the file's own bytes once unpacked),
# 304 for the ETag and for the Last-Modified it gave; nothing of the build
# around the folder, however it is asked for.
declare -A types=([html]='text/html; charset=utf-8' [js]='text/javascript; charset=utf-8'
  [wasm]=application/wasm [data]=application/octet-stream
  [webmanifest]=application/manifest+json [png]=image/png [css]='text/css; charset=utf-8'
  [ogg]=audio/ogg)
Field() { sed -n "s/^$1: //Ip" "$work/head" | tr -d '\r'; }
Ask() {  # Ask PATH CURL-OPTION...: the status; the header in $work/head, the body in $work/body
  curl -s --path-as-is -D "$work/head" -o "$work/body" -w '%{http_code}' "${@:2}" "$url/web/$1"
}
served=0
while read -r file; do
  status=$(Ask "$file" -H 'Accept-Encoding: gzip')
  [ "$status" = 200 ] || { echo "FAIL: /web/$file: $status"; exit 1; }
  [ "$(Field content-type)" = "${types[${file##*.}]}" ] ||
    { echo "FAIL: /web/$file is sent as $(Field content-type)"; exit 1; }
  if [ -f "$web/$file.gz" ]; then
    [ "$(Field content-encoding)" = gzip ] || { echo "FAIL: /web/$file is not sent gzipped"; exit 1; }
    gzip -dc "$work/body" | cmp -s - "$web/$file" || { echo "FAIL: /web/$file unpacks to other bytes"; exit 1; }
  else
    cmp -s "$work/body" "$web/$file" || { echo "FAIL: /web/$file: other bytes"; exit 1; }
  fi
  tag=$(Field etag)
  modified=$(Field last-modified)
  status=$(Ask "$file" -H 'Accept-Encoding: gzip' -H "If-None-Match: $tag")
  [ "$status" = 304 ] || { echo "FAIL: /web/$file with its ETag: $status"; exit 1; }
  status=$(Ask "$file" -H "If-Modified-Since: $modified")
  [ "$status" = 304 ] || { echo "FAIL: /web/$file with its Last-Modified: $status"; exit 1; }
  served=$((served + 1))
done < <(cd "$web" && find . -type f ! -name '*.gz' | sed 's|^\./||' | LC_ALL=C sort)
((served >= 5)) || { echo "FAIL: only $served files in $web"; exit 1; }
[ -f "$web/hatakebuster.wasm.gz" ] || { echo "FAIL: no gzipped twin of the game in $web"; exit 1; }
for path in ../CMakeCache.txt %2e%2e/CMakeCache.txt %2e%2e%2fCMakeCache.txt ..%2FCMakeCache.txt \
  ../hatakebuster-node.js %2e%2e/hatakebuster-node.js hatakebuster.wasm.gz; do
  status=$(Ask "$path")
  [ "$status" = 404 ] || { echo "FAIL: /web/$path: $status"; exit 1; }
done
echo "online_page: the server sends the $served files of the page's folder as they should be"
shots="$build/web-online"
mkdir -p "$shots"
if ! node "$here/online_test.mjs" "$url" "$work/scores.sqlite" "$shots" "$web"; then
  echo "online_page: the server's log:"
  cat "$work/server.log"
  exit 1
fi
echo "online_page: screenshots in $shots"
