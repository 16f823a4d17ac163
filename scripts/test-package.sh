#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), installs it with apt-get,
# checks that its files are where Debian keeps games, that the installed game
# finds its pictures, sounds and fonts and replays the recording shipped in
# its documentation to the recorded checksums, then removes it.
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
deb=$(ls "$root"/build/package/hatakebuster_*.deb)
work=$(mktemp -d)
installed=0
cleanup() {
  ((installed)) && Apt purge -y -qq hatakebuster >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Apt install -y -qq --no-install-recommends "$deb" >/dev/null
installed=1

# Where the files land.
for path in /usr/games/hatakebuster \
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
man -l /usr/share/man/man6/hatakebuster.6.gz >/dev/null 2>&1 || fail "the manual page does not format"
echo "test-package: $(basename "$deb") installs, plays its recording and removes cleanly"
