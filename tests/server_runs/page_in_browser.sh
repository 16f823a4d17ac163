#!/usr/bin/env bash
# The score server's page in Debian's chromium (puppeteer-core, pinned in
# tests/package.json, no browser download): runs played by the real game binary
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
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
shots="$build/server-page"
mkdir -p "$shots"
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }

# The tests' one npm project (tests/package.json), without install scripts.
(cd "$here/.." && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

# A stand-in for the browser build: the page links into it.
mkdir -p "$work/web"
echo '<!DOCTYPE html><title>web build</title><p>the browser build</p>' >"$work/web/index.html"
echo 0 >"$work/offset"
StartServer server --db "$work/scores.sqlite" --web-root "$work/web" \
  --clock-offset-file "$work/offset" --slack 3600 --rate 0

python3 "$here/played_runs.py" "$url" "$build/hatakebuster" "$work/offset" "$work" "$work/expected.json" \
  "畑のポテト王" "<b>tom</b>&\"co\"'" "ｆｕｌｌ　ｗｉｄｔｈ" "plain" || fail "the runs were not played"
node "$here/page_check.mjs" "$url/" "$work/expected.json" "$shots" || fail "the page is not as expected"
echo "page_in_browser: screenshots in $shots"
