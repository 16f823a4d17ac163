#!/bin/bash
# Verification, before and after, side by side in one run:
#
#   tools/bench/verify_compare.sh BEFORE AFTER [RUNS] [CORE]
#
# BEFORE and AFTER are build folders of the default preset's layout, or
# commits, which are built first (the default preset, in
# build/bench/<commit>, from `git archive`). For each it prints:
#
# - runs a second per core, the server's way (one verifier process kept, its
#   judges forked from it) and in process: `verify_throughput` with RUNS runs
#   a batch (default 100), three batches of each build in turn on core CORE
#   (default 1), so that both see the same machine;
# - the instructions of one round in process (callgrind, `JudgeRun` of two
#   runs, halved);
# - `--verify` of a whole game (dist/demo.replay) by `hatakebuster` and,
#   where they are built, `hatakebuster-play` (the game that hatakebuster
#   becomes to draw) and `hatakebuster-verify`: the whole process's
#   instructions (callgrind) and its wall and CPU time (median of 20 runs,
#   the builds in turn, on CORE).
#
# Instruction counts are repeatable on a loaded machine; rates and times
# are only worth comparing within one run of this script.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${3:-100}
core=${4:-1}
replay=$root/dist/demo.replay

# A build folder for BEFORE or AFTER: the folder itself, or a commit built.
BuildOf() {
  if [ -d "$1" ]; then
    (cd "$1" && pwd)
    return
  fi
  local commit
  commit=$(git -C "$root" rev-parse --verify "$1^{commit}") || {
    echo "verify_compare: $1 is neither a build folder nor a commit" >&2
    exit 2
  }
  local tree=$root/build/bench/${commit:0:12}
  if [ ! -x "$tree/build/default/tools/bench/verify_throughput" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    git -C "$root" archive "$commit" | tar -x -C "$tree"
    (cd "$tree" &&
      cmake --preset default -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null &&
      cmake --build build/default -j4 --target hatakebuster hatakebuster-server verify_throughput \
        >/dev/null &&
      { cmake --build build/default -j4 --target hatakebuster-verify >/dev/null 2>&1 || true; }) >&2
  fi
  echo "$tree/build/default"
}

before=$(BuildOf "$1")
after=$(BuildOf "$2")
echo "before: $before"
echo "after:  $after"
echo "core $core, $runs runs a batch, load: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== runs a second per core (verify_throughput), batches in turn"
for _ in 1 2 3; do
  for side in before after; do
    build=${!side}
    for way in kept in-process; do
      printf '%-7s %s\n' "$side" \
        "$(taskset -c "$core" "$build/tools/bench/verify_throughput" \
          "$build/src/server/hatakebuster-server" "$runs" "$way")"
    done
  done
done

echo
echo "== instructions"
Instructions() { # the instructions callgrind counts for a command
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p'
  rm -f "$out"
}
for side in before after; do
  build=${!side}
  round=$(Instructions --toggle-collect='hb::server::JudgeRun*' \
    "$build/tools/bench/verify_throughput" /bin/false 2 in-process)
  printf '%-7s one round in process (JudgeRun): %d\n' "$side" $((round / 2))
  for program in hatakebuster hatakebuster-play hatakebuster-verify; do
    [ -x "$build/$program" ] || continue
    printf '%-7s %s --verify of a whole game: %d\n' "$side" "$program" \
      "$(Instructions "$build/$program" --verify "$replay")"
  done
done

echo
echo "== --verify of a whole game: wall and CPU time, median (min-max) of 20, in turn"
commands=()
for side in before after; do
  build=${!side}
  for program in hatakebuster hatakebuster-play hatakebuster-verify; do
    [ -x "$build/$program" ] && commands+=("$side $build/$program")
  done
done
python3 - "$core" "$replay" "${commands[@]}" <<'EOF'
import os, resource, statistics, subprocess, sys, time

core, replay, commands = sys.argv[1], sys.argv[2], sys.argv[3:]
wall = {c: [] for c in commands}
cpu = {c: [] for c in commands}
for _ in range(21):  # the first of each is a warm-up
    for c in commands:
        program = c.split(" ", 1)[1]
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(["taskset", "-c", core, program, "--verify", replay],
                       stdout=subprocess.DEVNULL, check=True)
        wall[c].append(time.perf_counter() - start)
        now = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[c].append(now.ru_utime - used.ru_utime + now.ru_stime - used.ru_stime)
def ms(values):
    values = [v * 1000 for v in values[1:]]
    return "%.1f ms (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))
for c in commands:
    side, program = c.split(" ", 1)
    print("%-7s %-20s wall %s, CPU %s" % (side, os.path.basename(program), ms(wall[c]), ms(cpu[c])))
EOF
