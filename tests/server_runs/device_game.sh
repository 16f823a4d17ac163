#!/usr/bin/env bash
# A second device, with the real game against a local score server: the
# first machine plays online, makes a one-time code (--link) and the second
# takes the name with it (--code), with a token of its own, mode 0600, and
# plays as the same player, verified. A code works once; a machine that
# keeps another name's token refuses a code until --replace, losing
# nothing; revoking the first machine's token leaves the second playing
# while the first plays offline with one line. With --page, the page
# served by the server (--web-root) does the same in chromium with the
# game's module (tests/server_runs/device_page.mjs; screenshots in
# BUILD_DIR/device-page/).
#
#   device_game.sh BUILD_DIR [--page PAGE_DIR]   (scripts/web.sh's build/web/page)
set -euo pipefail
build=$(cd "$1" && pwd)
web=
if [ "${2:-}" = --page ]; then web=$(cd "$3" && pwd); fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }
cd "$work"
whole_game_replay >input.txt
StartServer server --db scores.sqlite --ticket-age 130 --rate 0

game() {  # game DIR [options]: the program in DIR, its stdout and stderr kept
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$build/hatakebuster" "$@" >out.txt 2>err.txt)
}
play() {  # play DIR [options]: the scripted session, online
  game "$@" --headless --replay ../input.txt || fail "the game in $1 exited $?: $(cat "$1/err.txt")"
}
verdict() {  # verdict RUN: its state once judged, and its player
  local state=pending
  for _ in $(seq 100); do
    state=$(curl -sf "$url/api/v1/runs/$1" | json 'd["state"]')
    [ "$state" != pending ] && break
    sleep 0.1
  done
  echo "$state $(curl -sf "$url/api/v1/runs/$1" | json 'd["player"]')"
}
tokenOf() { cut -d' ' -f3 "$1/online-token"; }

# The first machine plays, then makes a code.
play a --online "$url" --name 畑の人
[ "$(verdict 1)" = "verified 1" ] || fail "the first machine's run: $(verdict 1)"
game a --online "$url" --link || fail "--link exited $?: $(cat a/err.txt)"
code=$(cat a/out.txt)
[[ $code =~ ^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$ ]] || fail "the code printed: $code"
grep -q "the code for 畑の人 is $code, for 10 minutes" a/err.txt || fail "--link said: $(cat a/err.txt)"

# The second machine takes the name, with its own token, and plays as it.
game b --online "$url" --code "${code,,}" || fail "--code exited $?: $(cat b/err.txt)"
grep -q "^$url 畑の人 [0-9a-f]\{64\}$" b/online-token || fail "token file: $(cat b/online-token)"
[ "$(stat -c %a b/online-token)" = 600 ] || fail "token file mode $(stat -c %a b/online-token)"
[ "$(tokenOf a)" != "$(tokenOf b)" ] || fail "the second machine has the first one's token"
grep -q "now plays as 畑の人" b/err.txt || fail "--code said: $(cat b/err.txt)"
[ "$(cat b/out.txt)" = 畑の人 ] || fail "--code printed: $(cat b/out.txt)"
play b --online "$url" --name 畑の人
[ ! -s b/err.txt ] || fail "the second machine's game said: $(cat b/err.txt)"
[ "$(verdict 2)" = "verified 1" ] || fail "the second machine's run: $(verdict 2)"

# Once only; a code that is no code is refused before it is tried.
if game c --online "$url" --code "$code"; then fail "a used code was taken again"; fi
grep -q "answered 410 (this code has been used" c/err.txt || fail "a used code: $(cat c/err.txt)"
if game c --online "$url" --code ABCD-EFG; then fail "a short code was taken"; fi
grep -q "answered 400" c/err.txt || fail "a short code: $(cat c/err.txt)"
[ ! -e c/online-token ] || fail "a refused code left a token file"
if game c --online "$url" --link; then fail "--link without a token made a code"; fi
grep -q "holds no token" c/err.txt || fail "--link without a token said: $(cat c/err.txt)"

# A machine that plays as another name keeps its token until --replace.
play c --online "$url" --name 別の人
kept=$(cat c/online-token)
game b --online "$url" --link || fail "--link on the second machine: $(cat b/err.txt)"
code=$(cat b/out.txt)
if game c --online "$url" --code "$code"; then fail "another name's token was replaced unasked"; fi
if [ "$(wc -l <c/err.txt)" != 1 ] || ! grep -q "keeps the token of 別の人.*--replace" c/err.txt; then
  fail "the refusal said: $(cat c/err.txt)"
fi
[ "$(cat c/online-token)" = "$kept" ] || fail "the refused code changed the token file"
game c --online "$url" --code "$code" --replace || fail "--replace exited $?: $(cat c/err.txt)"
grep -q "^$url 畑の人 " c/online-token || fail "token file after --replace: $(cat c/online-token)"

# Three devices; the second revokes the first, which plays offline after.
devices=$(curl -sf -H "Authorization: Bearer $(tokenOf b)" "$url/api/v1/players/me/devices")
[ "$(echo "$devices" | json '[x["device"] for x in d["devices"]]')" = "[0, 1, 2]" ] ||
  fail "the devices: $devices"
[ "$(echo "$devices" | json '[x["this"] for x in d["devices"]]')" = "[False, True, False]" ] ||
  fail "this device: $devices"
[ "$(curl -s -o /dev/null -w '%{http_code}' -X DELETE -H "Authorization: Bearer $(tokenOf b)" \
  "$url/api/v1/players/me/devices/0")" = 200 ] || fail "the first device was not revoked"
play a --online "$url" --name 畑の人
grep -q "the name 畑の人 is taken, and this machine holds no token for it: playing offline" a/err.txt ||
  fail "the revoked machine said: $(cat a/err.txt)"
play b --online "$url" --name 畑の人
[ ! -s b/err.txt ] || fail "the second machine after the revoke said: $(cat b/err.txt)"
[ "$(verdict 4)" = "verified 1" ] || fail "the second machine's run after the revoke: $(verdict 4)"
if [ -n "$web" ]; then
  StopServers
  StartServer server --db page.sqlite --rate 0 --web-root "$web"
  (cd "$here/.." && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  mkdir -p "$build/device-page"
  node "$here/device_page.mjs" "$url" "$build/device-page" || fail "the page's second device"
fi
echo "device_game: passed"
