#!/usr/bin/env bash
# Sets up and runs the whole test suite: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" default asan
cd "$root"
ctest --preset default -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
