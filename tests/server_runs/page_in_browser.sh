#!/usr/bin/env bash
# The score server's page in Debian's chromium (puppeteer-core, pinned in
# package.json, no browser download): runs played by the real game binary
# and verified by the server are listed best first, with names shown as text
# (Japanese, markup), the verified badge, download and watch links; a run's
# page shows its state; screenshots are kept in build/server-page/.
#
#   page_in_browser.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
work=$(mktemp -d)
shots="$build/server-page"
mkdir -p "$shots"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }

(cd "$here" && npm ci --no-audit --no-fund --silent >/dev/null 2>&1 || npm install --no-audit --no-fund --silent >/dev/null)

# A stand-in for the browser build: the page links into it.
mkdir -p "$work/web"
echo '<!DOCTYPE html><title>web build</title><p>the browser build</p>' >"$work/web/index.html"
echo 0 >"$work/offset"
"$build/src/server/hatakebuster-server" --db "$work/scores.sqlite" --listen 127.0.0.1:0 \
  --web-root "$work/web" --clock-offset-file "$work/offset" --slack 3600 --rate 0 \
  >"$work/server.out" 2>"$work/server.log" &
pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$(sed -n 's/.*:\([0-9]*\)\/$/\1/p' "$work/server.out")"

python3 "$here/played_runs.py" "$url" "$build/hatakebuster" "$work/offset" "$work" "$work/expected.json" \
  "畑のポテト王" "<b>tom</b>&\"co\"'" "ｆｕｌｌ　ｗｉｄｔｈ" "plain" || fail "the runs were not played"
node "$here/page_check.mjs" "$url/" "$work/expected.json" "$shots" || fail "the page is not as expected"
echo "page_in_browser: screenshots in $shots"
