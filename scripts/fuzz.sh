#!/usr/bin/env bash
# Sets up and runs the fuzz targets of tools/fuzz (the replay parser, the
# command line and both data files) under AddressSanitizer and
# UndefinedBehaviorSanitizer, each for SECONDS (default 25) from its seed
# corpus. A crash, a leak, a sanitizer report or a broken property fails;
# the input that did it is kept in build/fuzz/crashes/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-25}
"$root/scripts/setup.sh" fuzz
build="$root/build/fuzz"
mkdir -p "$build/crashes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for target in replay command_line record_file settings_file server_request server_options; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  mkdir "$work/$target"
  echo "fuzzing $target for $seconds s"
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
      "$work/$target" "$root/tools/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log"
    failed+=("$target")
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$work/$target.log" || true
done
if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]} (inputs in $build/crashes/)"
  exit 1
fi
echo "fuzzing: no target failed"
