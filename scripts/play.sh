#!/usr/bin/env bash
# Sets up, builds and starts the game (only the game and its pictures and
# sounds: the tests and benchmarks are scripts/test.sh's), online play
# included. Scores and settings are kept in the directory you start it from.
#
#   scripts/play.sh [GAME-OPTION...]   builds, then starts build/default/hatakebuster
#   scripts/play.sh --build-only       only sets up and builds it
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" play
[ "${1:-}" != --build-only ] || exit 0
exec "$root/build/default/hatakebuster" "$@"
