#!/usr/bin/env bash
# Sets up, builds and starts the game. Scores and settings are kept in the
# directory you start it from.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" default
exec "$root/build/default/hatakebuster" "$@"
