#!/usr/bin/env bash
# Builds the Windows version with its unit tests (scripts/windows.sh --tests)
# and proves it under Wine:
#   1. the unit tests of the rules (app, input, round, screens, save) pass;
#   2. the game from the zip replays whole games headless to byte-identical
#      stats, traces, recordings and saved files as the Linux build, in a
#      folder with a Japanese name too, and a second run replaces what the
#      first one saved; its screenshots hold the same pixels;
#   3. --verify of a Linux recording passes under Wine and says the same;
#   4. bad command lines and replays are refused with the same status and
#      the same message, by the game and by its console program;
#   5. the game has no console of its own and the console program has one,
#      whose help a command prompt shows;
#   6. the game plays online (--online) against a local score server on
#      127.0.0.1 as the Linux one does (tests/server_runs/online_game.sh):
#      its run comes out verified, and a server out of reach or mute leaves
#      it offline in one line.
# With the libraries' cache in place (see cmake/libraries) a
# repeat run takes a few minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# shellcheck source=packages.bash
source "$root/scripts/packages.bash"
InstallMissing wine wine64 unzip python3

# Wine first: the build runs the test programs with it.
"$root/scripts/windows.sh" --tests

# Wine in a prefix of our own, quiet, never offering to install Mono or
# Gecko; made once before the tests start in parallel.
export WINEPREFIX="${HB_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/hatakebuster-windows/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1 || true
# One Wine server for every program the tests start, instead of one each.
wineserver -p 600 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

echo "== unit tests under Wine"
ctest --test-dir "$root/build/windows" -j "$(nproc)" --output-on-failure

echo "== whole games under Wine and on Linux"
linux="$root/build/default/hatakebuster"
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
(cd "$work" && unzip -q "$root/build/windows/hatakebuster-windows-x86_64.zip")
windows="$work/hatakebuster/hatakebuster.exe"
console="$work/hatakebuster/hatakebuster-console.exe"

# shellcheck source=../tests/run/support/checks.bash
source "$root/tests/run/support/checks.bash"
whole_game_replay >"$work/whole.txt"
save_replay >"$work/save.txt"
options_loop 2000 >"$work/options.txt"

# run SYSTEM DIR RUN OPTIONS...: the game of SYSTEM (linux or windows) in
# $work/SYSTEM/DIR, headless, with its stats in RUN.json and its trace in
# RUN.trace.
run() {
  local system=$1 dir=$2 name=$3
  shift 3
  mkdir -p "$work/$system/$dir"
  local game=("$linux")
  [ "$system" = windows ] && game=(wine "$windows")
  local status=0
  (cd "$work/$system/$dir" && "${game[@]}" --stats --trace "$name.trace" "$@" >"$name.json" 2>"$name.err") ||
    status=$?
  [ "$status" -eq 0 ] || fail "$system $dir $name exited $status: $(head -c 300 "$work/$system/$dir/$name.err")"
}

# same DIR FILES...: each file is the same, byte for byte, on both.
same() { same_files "$work" windows "$@"; }

for system in linux windows; do
  run $system whole first --headless --replay ../../whole.txt --record rec.txt \
    --screenshot 4000:play.png --screenshot 8150:title.png
  # A second game in the same folder: its save replaces the first one's.
  run $system whole second --headless --replay ../../whole.txt
  run $system セーブ先フォルダ first --headless --replay ../../whole.txt
  run $system save first --headless --replay ../../save.txt
  run $system options first --headless --replay ../../options.txt
  # Linux's recording, checks and all, verified by each system.
  run $system verify first --verify ../../linux/whole/rec.txt
done

same whole first.json first.trace second.json second.trace rec.txt 破壊録
same セーブ先フォルダ first.json first.trace 破壊録
same save first.json first.trace system
same options first.json first.trace system
same verify first.json first.trace
cmp -s "$work/linux/whole/first.json" "$work/linux/verify/first.json" ||
  fail "--verify's stats differ from the run's"
grep -q '"frames":8201,' "$work/windows/whole/first.json" ||
  fail "the Windows game did not play the whole replay: $(cat "$work/windows/whole/first.json")"
# The second game's save replaced the first one's: the table holds both
# games' scores, as the second game's stats say.
table=$(od -An -v -t d4 "$work/windows/whole/破壊録" | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
grep -q "\"highScores\":\[$table\]" "$work/windows/whole/second.json" ||
  fail "破壊録 ($table) is not the table the second game ended with: $(cat "$work/windows/whole/second.json")"
cmp -s "$work/windows/whole/破壊録" "$work/windows/セーブ先フォルダ/破壊録" &&
  fail "the second game's save did not replace the first one's"
if [ -n "$(find "$work/windows/whole" "$work/windows/save" "$work/windows/options" -name '.*' -type f)" ]; then
  fail "a temporary file was left beside the saved files"
fi

# Outputs into a device (NUL) are written in place: nothing is made or
# removed, and the run ends well. An output naming the saved table is
# refused, and the table stays.
mkdir -p "$work/windows/device"
cp "$work/windows/whole/破壊録" "$work/windows/device/破壊録"
status=0
(cd "$work/windows/device" && wine "$console" --headless --replay ../../save.txt --trace NUL \
  --record nul --stats >stats.json 2>err.txt) || status=$?
[ "$status" -eq 0 ] || fail "outputs into NUL: status $status: $(cat "$work/windows/device/err.txt")"
[ -n "$(find "$work/windows/device" -iname 'nul*' -o -name '.*' -type f)" ] &&
  fail "outputs into NUL left files: $(ls -A "$work/windows/device")"
status=0
(cd "$work/windows/device" && wine "$console" --headless --replay ../../save.txt \
  --trace 破壊録 >/dev/null 2>err.txt) || status=$?
[ "$status" -eq 2 ] && grep -q 'names the same file as the saved high scores' "$work/windows/device/err.txt" ||
  fail "a trace over the table: status $status: $(cat "$work/windows/device/err.txt")"
cmp -s "$work/windows/whole/破壊録" "$work/windows/device/破壊録" || fail "the table was changed"

# Bad input: refused on both systems, by both Windows programs, with the
# same status and message.
printf 'hatakebuster-replay 1\nseed 1\n10 +z\n5 -z\nend 20\n' >"$work/bad.txt"
printf 'hatakebuster-replay 2\nseed 1\n0 check 0123456789abcdeg\nend 20\n' >"$work/badcheck.txt"
sed 's/^1200 check .*/1200 check 0000000000000000/' "$work/linux/whole/rec.txt" >"$work/altered.txt"
for words in "--bogus" "--seed 12x" "--headless --replay missing.txt" "--headless --replay bad.txt" \
  "--headless --replay badcheck.txt" "--verify altered.txt"; do
  for system in linux windows console; do
    game=("$linux")
    [ "$system" = windows ] && game=(wine "$windows")
    [ "$system" = console ] && game=(wine "$console")
    # shellcheck disable=SC2086 # the words are split on purpose
    (cd "$work" && "${game[@]}" $words >/dev/null 2>"$work/$system.err") && status=0 || status=$?
    echo "$status" >>"$work/$system.err"
  done
  for system in windows console; do
    if ! cmp -s "$work/linux.err" "$work/$system.err"; then
      fail "hatakebuster $words: Linux said $(tr '\n' ' ' <"$work/linux.err"), $system $(tr '\n' ' ' <"$work/$system.err")"
    fi
  done
done

echo "== the console program"
# subsystem EXE: "Windows GUI" or "Windows CUI" (console).
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem\s.*(\(.*\))$/\1/p'; }
[ "$(subsystem "$windows")" = "Windows GUI" ] ||
  fail "hatakebuster.exe is not a windowed program: $(subsystem "$windows")"
[ "$(subsystem "$console")" = "Windows CUI" ] ||
  fail "hatakebuster-console.exe is not a console program: $(subsystem "$console")"
# Both print the same help, sent to a file; it names the data folder as
# Windows does.
wine "$windows" --help >"$work/help.windows" || fail "hatakebuster.exe --help failed"
wine "$console" --help >"$work/help.console" || fail "hatakebuster-console.exe --help failed"
cmp -s "$work/help.windows" "$work/help.console" || fail "the two programs' help differs"
grep -qF '%APPDATA%\hatakebuster' "$work/help.windows" ||
  fail "the help does not name %APPDATA%\hatakebuster: $(grep -F -- --data-home "$work/help.windows")"
# The console program's help in a console of Wine's own (in a terminal,
# which `script` gives it), where it writes to the console itself rather
# than to streams handed down: the same text, wrapped at the console's width
# and with its spaces drawn as cursor moves.
(cd "$work/hatakebuster" &&
  script -qec 'wine cmd /c "start /wait /b hatakebuster-console.exe --help"' "$work/console.txt" \
    >/dev/null 2>&1) || fail "the console program's --help failed in a console"
python3 - "$work/help.windows" "$work/console.txt" <<'EOF' || fail "the console did not show the help"
import re, sys
def bare(path):
    text = open(path, "rb").read().decode("utf-8", "replace")
    return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\s", "", text)
sys.exit(0 if bare(sys.argv[1]) in bare(sys.argv[2]) else 1)
EOF

# The screenshots: the same pixels (the PNG encoders differ).
for shot in play.png title.png; do
  PYTHONPATH="$root/tests/run" python3 - "$work/linux/whole/$shot" "$work/windows/whole/$shot" <<'EOF' ||
import sys
from scaled_check import read_png
a, b = read_png(sys.argv[1]), read_png(sys.argv[2])
if a != b:
    rows = sum(1 for x, y in zip(a[2], b[2]) if x != y)
    print("%s vs %s: sizes %s/%s, %d rows differ" % (sys.argv[1], sys.argv[2], a[:2], b[:2], rows))
    sys.exit(1)
EOF
    fail "$shot: the pictures differ"
done

echo "== the zip's game online, against a local score server"
# The server is the Linux one, in the native build, with its libraries
# (PostgreSQL's is not needed: it keeps its table in SQLite); curl asks it
# for the verdicts, openssl makes a test certificate.
InstallMissing libboost-dev nlohmann-json3-dev libsqlite3-dev libicu-dev libssl-dev libcpp-httplib-dev curl openssl
cmake --preset default >/dev/null
cmake --build "$root/build/default" -j "$(nproc)" --target hatakebuster-server
bash "$root/tests/server_runs/online_game.sh" "$root/build/default" windows wine "$windows" ||
  fail "the Windows game online (above)"

if ((failures)); then
  echo "Windows: $failures checks failed"
  exit 1
fi
echo "Windows: the unit tests pass under Wine, and the game plays, saves and draws as on Linux, and online"
