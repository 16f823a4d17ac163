#!/usr/bin/env bash
# Sets up, builds and starts the game (only the game and its pictures and
# sounds: the tests and benchmarks are scripts/test.sh's). Scores and settings
# are kept in the directory you start it from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" play
exec "$root/build/default/hatakebuster" "$@"
