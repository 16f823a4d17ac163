#!/usr/bin/env bash
# Builds the web version with its unit tests (scripts/web.sh --tests) and
# proves it:
#   1. the unit tests of the rules (app, input, round, screens, save) pass
#      under Node, but for those that need what a page's runtime lacks
#      (skipped by name below);
#   2. the game under Node replays whole games headless to byte-identical
#      stats, traces, recordings and saved files as the Linux build, its
#      screenshots (two of them in fades) within 2/255 of Linux's (the
#      text's anti-aliased edges),
#      and --verify of a Linux recording passes under Node;
#   3. in Debian's chromium (headless, driven by puppeteer-core from npm):
#      the page plays a scripted round, at 60 frames a second, with the
#      sound held until the first key, a save that survives a reload, keys
#      released when the page loses the focus, the ending screen, and a
#      recording that Linux's --verify accepts (tests/web/browser_test.mjs).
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

# What Emscripten's runtime cannot do: FIFOs, hard links, locks between
# processes, signals, file size limits, child processes (death tests) and
# capturing the standard streams, and a password database.
skip=(
  FrameSkipping.AWholeGameGivesTheSameStatsTraceAndChecksums # stdout capture
  DataFileTest.ASaveThatFailsSaysWhyAndIsNotTraced           # stderr capture
  DataFileReport.ShowsTheFolderOnOneLineWhateverBytesItHolds # stderr capture
  ProgramFilesTest.AFifoOrADeviceIsNoReplayButAFileOfNoSizeIs # FIFO
  DataFileTest.OnlyRegularFilesAreReadAndNothingElseIsReplaced # FIFO, hard link
  DataFileTest.TheGameSaysInOneLineWhatItCouldNotReadOrSaveOfAFifo # FIFO
  DataFileTest.TheGameSaysInOneLineWhatItCouldNotReadOrSave  # FIFO
  ProgramFilesTest.SameFileSeesThroughNamesLinksAndFilesNotYetMade # hard link
  DataFileTest.ALeftoverThatASaveStillHoldsLockedOrALinkIsKept # flock, hard link
  WriteAllBytes.GoesOnAfterASignalInterruptsTheWrite         # signals
  SavedFilesTest.AFailedWriteLeavesTheOldFileAsItWas         # RLIMIT_FSIZE
  DataHome.IsTheUsersDataFolderAsTheDesktopDefinesIt         # password database
)
skipRegex="^($(IFS='|'; echo "${skip[*]}"))\$"
echo "== unit tests under Node (skipped: ${#skip[@]})"
ctest --test-dir "$root/build/web" -j "$(nproc)" --output-on-failure -E "$skipRegex"

echo "== whole games under Node and on Linux"
linux="$root/build/default/hatakebuster"
web="$root/build/web/hatakebuster-node.js"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=../tests/run/support/checks.bash
source "$root/tests/run/support/checks.bash"
whole_game_replay >"$work/whole.txt"
save_replay >"$work/save.txt"
options_loop 2000 >"$work/options.txt"

# run SYSTEM DIR RUN OPTIONS...: the game of SYSTEM (linux or web) in
# $work/SYSTEM/DIR, headless, with its stats in RUN.json and its trace in
# RUN.trace. The web game finds the pictures and sounds in the folder it runs
# in, as it does in the page.
run() {
  local system=$1 dir=$2 name=$3
  shift 3
  mkdir -p "$work/$system/$dir"
  local game=("$linux")
  if [ "$system" = web ]; then
    game=("${node[@]}" "$web")
    ln -sfn "$root/build/default/graph" "$work/$system/$dir/graph"
    ln -sfn "$root/build/default/sound" "$work/$system/$dir/sound"
  fi
  local status=0
  (cd "$work/$system/$dir" && "${game[@]}" --stats --trace "$name.trace" "$@" >"$name.json" 2>"$name.err") ||
    status=$?
  [ "$status" -eq 0 ] || fail "$system $dir $name exited $status: $(head -c 300 "$work/$system/$dir/$name.err")"
  [ -s "$work/$system/$dir/$name.err" ] && fail "$system $dir $name said: $(head -c 300 "$work/$system/$dir/$name.err")"
  return 0
}

# same DIR FILES...: each file is the same, byte for byte, on both.
same() { same_files "$work" web "$@"; }

for system in linux web; do
  run $system whole first --headless --replay ../../whole.txt --record rec.txt \
    --screenshot 12:howto.png --screenshot 4000:play.png --screenshot 7796:flash.png \
    --screenshot 8150:title.png
  run $system whole second --headless --replay ../../whole.txt
  run $system save first --headless --replay ../../save.txt
  run $system options first --headless --replay ../../options.txt
  run $system verify first --verify ../../linux/whole/rec.txt
done
same whole first.json first.trace second.json second.trace rec.txt 破壊録
same save first.json first.trace system
same options first.json first.trace system
same verify first.json first.trace
for file in "$work"/web/*/破壊録 "$work"/web/*/system; do
  [ "$(stat -c %a "$file")" = "$(stat -c %a "$work/linux/${file#"$work"/web/}")" ] ||
    fail "$file has mode $(stat -c %a "$file"), not Linux's"
done
grep -q '"frames":8201,' "$work/web/whole/first.json" ||
  fail "the web game did not play the whole replay: $(cat "$work/web/whole/first.json")"

# Pictures: the same but for a few pixels whose blend rounds otherwise, within
# the 2/255 allowed for the anti-aliased edges of the text.
compare="$root/tests/web/compare_pictures.py"
# Frames 12 and 7796 are in fades: the how-to picture coming in over the
# title, the round going to black.
for shot in howto play flash title; do
  /usr/bin/python3 "$compare" "$work/linux/whole/$shot.png" "$work/web/whole/$shot.png" 2 ||
    fail "the web build's $shot.png differs from Linux's"
done
((failures == 0)) || { echo "test-web: $failures failure(s)"; exit 1; }
echo "whole games: the same stats, traces, recordings, saves and pictures"

echo "== the page in chromium"
(cd "$root/tests/web" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
"${node[@]}" "$root/tests/web/browser_test.mjs" "$root/build/web" "$linux" "$work/browser"
echo "test-web: all passed"
