#!/usr/bin/env bash
# Builds the web version with its unit tests (scripts/web.sh --tests) and
# proves it:
#   1. the unit tests of the rules (system, game, app, input, round, screens,
#      save)
#      pass under Node, but for those that need what a page's runtime lacks
#      (disabled in tests/web/disabled_under_node.cmake);
#   2. the game under Node replays whole games headless to byte-identical
#      stats, traces, recordings and saved files as the Linux build, its
#      screenshots (two of them in fades) within 2/255 of Linux's (the
#      text's anti-aliased edges), --verify of a Linux recording passes
#      under Node, and bad command lines and replays are refused as on
#      Linux (the test target_same_as_linux, tests/target/same_as_linux.sh);
#   3. in Debian's chromium (headless, driven by puppeteer-core from npm):
#      the page plays a scripted round, at 60 frames a second, with the
#      sound held until the first key, a save that survives a reload, keys
#      released when the page loses the focus, the ending screen, and a
#      recording that Linux's --verify accepts (tests/web/browser_test.mjs);
#      the picture's fit from 320x480 to 3840x2160, and rounds played on
#      phones by touch and with a pad, verified by Linux (phone_test.mjs);
#      the replay viewer sought by keys shows Linux's frames (viewer_test.mjs);
#      on a 1.5 Mbit/s link the loading bar, then the title, a round before
#      the play music has come, the service worker's files, the manifest, a
#      second visit and one offline within 1.5 s, a new build taken, and no
#      error in the console (tests/web/loading_test.mjs).
# With the libraries' cache in place (see cmake/libraries) a repeat
# run takes a few minutes, most of it the browser's round of play.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# shellcheck source=packages.bash
source "$root/scripts/packages.bash"
InstallMissing chromium python3-pil
# Node and npm from Debian, unless the machine has a Node of its own (which
# brings its own npm and conflicts with Debian's).
command -v node >/dev/null || InstallMissing nodejs
command -v npm >/dev/null || InstallMissing npm

"$root/scripts/web.sh" --tests
export NODE_PATH=/usr/share/nodejs
node=(node --no-experimental-fetch)

# The tests that need what Emscripten's runtime lacks are disabled in the
# web build (tests/web/disabled_under_node.cmake).
echo "== unit tests under Node"
ctest --test-dir "$root/build/web" -j "$(nproc)" --output-on-failure -LE '^target$'

echo "== whole games under Node and on Linux"
# tests/target/same_as_linux.sh, with hatakebuster-node.js.
ctest --test-dir "$root/build/web" --output-on-failure -L '^target$'

echo "== the page in chromium"
(cd "$root/tests" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${node[@]}" "$root/tests/web/browser_test.mjs" "$root/build/web/page" "$root/build/web-host/hatakebuster" \
  "$work/browser"
"${node[@]}" "$root/tests/web/phone_test.mjs" "$root/build/web/page" "$root/build/web-host/hatakebuster" "$work/phone"
# Loading on a slow link, the play music after the title, the service worker
# and offline play, the manifest (tests/web/loading_test.mjs).
"${node[@]}" "$root/tests/web/loading_test.mjs" "$root/build/web/page" "$root/build/web-host/hatakebuster" \
  "$work/loading"
"${node[@]}" "$root/tests/web/viewer_test.mjs" "$root/build/web/page" "$root/build/web-host/hatakebuster" \
  "$work/viewer" "$root/dist/demo.replay"
echo "test-web: all passed"
