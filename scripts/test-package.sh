#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh), installs them with
# apt-get, checks that the game's files are where Debian keeps games, that
# the installed game finds its pictures, sounds and fonts and replays the
# recording shipped in its documentation to the recorded checksums, and
# opens its window with its icon and no complaint; that the
# score server's files, its system user and its state folder are in place and
# that it serves, started by hand as its systemd unit would start it (a CI
# container has no systemd); then removes both.
# Usage: scripts/test-package.sh [--built]   (as root or with sudo; CI runs
# it; --built tests the package scripts/package.sh last built)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
[ "${1:-}" = --built ] || ./scripts/package.sh
# shellcheck source=packages.bash
source scripts/packages.bash

fail() {
  echo "test-package: $*" >&2
  exit 1
}
InstallMissing curl binutils
deb=$(ls "$root"/build/package/hatakebuster_*.deb)
server_deb=$(ls "$root"/build/package/hatakebuster-server_*.deb)
work=$(mktemp -d)
installed=0
server_pid=
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  ((installed)) && Apt purge -y -qq hatakebuster hatakebuster-server >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Apt install -y -qq --no-install-recommends "$deb" "$server_deb" >/dev/null
installed=1

# Where the files land.
for path in /usr/games/hatakebuster /usr/lib/games/hatakebuster/hatakebuster-play \
  /usr/share/games/hatakebuster/graph /usr/share/games/hatakebuster/sound \
  /usr/share/applications/org.hatakebuster.hatakebuster.desktop \
  /usr/share/metainfo/org.hatakebuster.hatakebuster.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/hatakebuster.png \
  /usr/share/icons/hicolor/256x256/apps/hatakebuster.png \
  /usr/share/man/man6/hatakebuster.6.gz \
  /usr/share/doc/hatakebuster/copyright \
  /usr/share/doc/hatakebuster/examples/demo.replay; do
  [ -e "$path" ] || fail "$path is not installed"
done
! dpkg -L hatakebuster | grep -E '^/usr/(bin|local|share/hatakebuster)(/|$)' ||
  fail "files outside Debian's places for games"
! dpkg -L hatakebuster | grep -iE '\.(ttf|otf|ttc)$' || fail "the package copies fonts"
# The game is its only program (the score server is not part of it).
programs=$(dpkg -L hatakebuster | grep -E '^/usr/(s?bin|games)/.' | tr '\n' ' ')
[ "$programs" = "/usr/games/hatakebuster " ] || fail "the package's programs are $programs"

# The program started is the rules alone: neither SDL nor libcurl.
! readelf -d /usr/games/hatakebuster | grep -iE 'NEEDED.*(sdl|curl)' ||
  fail "/usr/games/hatakebuster links the media or network libraries"

# The installed game, started from an empty folder: it replays the shipped
# recording to its checksums, and draws a picture with nothing missing.
cd "$work"
/usr/games/hatakebuster --verify /usr/share/doc/hatakebuster/examples/demo.replay >stats 2>errors ||
  fail "--verify of the shipped recording: status $? ($(cat errors))"
grep -q '"frames":8401' stats || fail "--verify printed $(cat stats)"
/usr/games/hatakebuster --headless --replay /usr/share/doc/hatakebuster/examples/demo.replay \
  --screenshot 2400:play.png 2>errors || fail "a headless replay: status $? ($(cat errors))"
[ ! -s errors ] || fail "the installed game could not load everything: $(cat errors)"
[ -s play.png ] || fail "no screenshot"
# In a window (SDL's window-less dummy display, no sound device): the
# window's icon comes from the desktop's icons in /usr/share/icons, and the
# start says nothing.
printf 'hatakebuster-replay 1\nseed 3\nend 30\n' >title.replay
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy /usr/games/hatakebuster --windowed --replay title.replay \
  >/dev/null 2>errors || fail "a windowed start: status $? ($(cat errors))"
[ ! -s errors ] || fail "the installed game's window start said: $(cat errors)"
man -l /usr/share/man/man6/hatakebuster.6.gz >/dev/null 2>&1 || fail "the manual page does not format"

# The score server: a daemon's places, its user and its state folder.
for path in /usr/bin/hatakebuster-server \
  /lib/systemd/system/hatakebuster-server.service \
  /etc/default/hatakebuster-server \
  /usr/share/man/man8/hatakebuster-server.8.gz \
  /usr/share/doc/hatakebuster-server/copyright; do
  [ -e "$path" ] || fail "$path is not installed"
done
programs=$(dpkg -L hatakebuster-server | grep -E '^/usr/(s?bin|games)/.' | tr '\n' ' ')
[ "$programs" = "/usr/bin/hatakebuster-server " ] || fail "the server's programs are $programs"
getent passwd hatakebuster-server >/dev/null || fail "no system user hatakebuster-server"
state=/var/lib/hatakebuster-server
[ "$(stat -c %U "$state")" = hatakebuster-server ] || fail "$state is not the server's"
man -l /usr/share/man/man8/hatakebuster-server.8.gz >/dev/null 2>&1 ||
  fail "the server's manual page does not format"
# Every option the server takes is in its manual page.
for option in $(/usr/bin/hatakebuster-server --help | grep -o '^  --[a-z-]*'); do
  zcat /usr/share/man/man8/hatakebuster-server.8.gz | grep -qF -- "${option//-/\\-}" ||
    fail "the server's manual page does not document $option"
done

# Started as the unit starts it: its user, its folder, the sample
# configuration's options (on a free port rather than 8080, which the last
# --listen chooses).
# shellcheck source=/dev/null
source /etc/default/hatakebuster-server
exec_start=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/hatakebuster-server.service)
# shellcheck disable=SC2016 # the unit's own words, not expanded here
[ "$exec_start" = '/usr/bin/hatakebuster-server $HATAKEBUSTER_SERVER_OPTIONS' ] ||
  fail "the unit starts $exec_start"
# shellcheck disable=SC2086 # the options are words, as systemd splits them
(cd "$state" && exec setpriv --reuid=hatakebuster-server --regid=hatakebuster-server \
  --init-groups /usr/bin/hatakebuster-server \
  $HATAKEBUSTER_SERVER_OPTIONS --listen 127.0.0.1:0 >"$work/server.out" 2>"$work/server.log") &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$work/server.out")
[ -n "$url" ] || fail "the server did not start: $(cat "$work/server.log")"
curl -sS --max-time 10 -o "$work/player" -w '%{http_code}' -H 'Content-Type: application/json' \
  -d '{"name": "パッケージ"}' "${url}api/v1/players" >"$work/status"
[ "$(cat "$work/status")" = 201 ] || fail "registering answered $(cat "$work/status"): $(cat "$work/player")"
grep -q '"token"' "$work/player" || fail "registering gave $(cat "$work/player")"
curl -sS --max-time 10 -f "${url}api/v1/scores" | grep -q '"scores":\[\]' ||
  fail "the empty table is not served"
curl -sS --max-time 10 -f "$url" | grep -q 'verified: the server replayed these inputs' ||
  fail "the page is not served"
# The unit's documented health check and metrics line.
curl -fsS --max-time 10 "${url}readyz" | grep -q '"ready":true' ||
  fail "not ready: $(curl -sS --max-time 10 "${url}readyz")"
curl -sS --max-time 10 "${url}metrics" | grep -q '^hatakebuster_http_requests_total{route="POST /api/v1/players",status="201"} 1$' ||
  fail "the registration is not in /metrics"
grep -q 'player [0-9]* registered' "$work/server.log" || fail "no log line for the registration"
kill "$server_pid"
wait "$server_pid" || fail "the server stopped with status $?"
server_pid=
[ "$(stat -c %U "$state/scores.sqlite")" = hatakebuster-server ] ||
  fail "the table is not in $state, owned by the server's user"

Apt purge -y -qq hatakebuster hatakebuster-server >/dev/null
installed=0
for path in /usr/bin/hatakebuster-server "$state" /usr/games/hatakebuster; do
  [ ! -e "$path" ] || fail "purging left $path behind"
done
echo "test-package: $(basename "$deb") installs, plays its recording and removes cleanly;" \
  "$(basename "$server_deb") installs, serves and is purged"
