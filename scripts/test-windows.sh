#!/usr/bin/env bash
# Builds the Windows version with its unit tests (scripts/windows.sh --tests)
# and proves it under Wine:
#   1. the unit tests of the rules (system, game, app, input, round, screens,
#      save)
#      pass;
#   2. the game from the zip replays whole games headless to byte-identical
#      stats, traces, recordings and saved files as the Linux build, in a
#      folder with a Japanese name too, and a second run replaces what the
#      first one saved; its screenshots hold the same pixels; --verify of a
#      Linux recording passes under Wine and says the same; bad command
#      lines and replays are refused with the same status and the same
#      message, by the game and by its console program (the test
#      target_same_as_linux, tests/target/same_as_linux.sh);
#   3. outputs into a device are written in place, and one over the saved
#      table is refused;
#   4. the game has no console of its own and the console program has one,
#      whose help a command prompt shows;
#   5. the game plays online (--online) against a local score server on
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
InstallMissing wine wine64 unzip python3 python3-pil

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
ctest --test-dir "$root/build/windows" -j "$(nproc)" --output-on-failure -LE '^target$'

echo "== whole games under Wine and on Linux"
# tests/target/same_as_linux.sh, with the zip's two programs.
ctest --test-dir "$root/build/windows" --output-on-failure -L '^target$' ||
  fail "the Windows game plays otherwise than Linux's (above)"

linux="$root/build/default/hatakebuster"
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
(cd "$work" && unzip -q "$root/build/windows/hatakebuster-windows-x86_64.zip")
windows="$work/hatakebuster/hatakebuster.exe"
console="$work/hatakebuster/hatakebuster-console.exe"
# shellcheck source=../tests/run/support/checks.bash
source "$root/tests/run/support/checks.bash"
save_replay >"$work/save.txt"

echo "== outputs into a device"
# Outputs into a device (NUL) are written in place: nothing is made or
# removed, and the run ends well. An output naming the saved table (one
# that a whole game of the Linux build saved) is refused, and the table
# stays.
whole_game_replay >"$work/whole.txt"
mkdir -p "$work/device"
(cd "$work/device" && "$linux" --headless --replay ../whole.txt) || fail "the Linux game did not make a table"
cp "$work/device/破壊録" "$work/table"
status=0
(cd "$work/device" && wine "$console" --headless --replay ../save.txt --trace NUL \
  --record nul --stats >stats.json 2>err.txt) || status=$?
[ "$status" -eq 0 ] || fail "outputs into NUL: status $status: $(cat "$work/device/err.txt")"
[ -n "$(find "$work/device" -iname 'nul*' -o -name '.*' -type f)" ] &&
  fail "outputs into NUL left files: $(ls -A "$work/device")"
status=0
(cd "$work/device" && wine "$console" --headless --replay ../save.txt \
  --trace 破壊録 >/dev/null 2>err.txt) || status=$?
[ "$status" -eq 2 ] && grep -q 'names the same file as the saved high scores' "$work/device/err.txt" ||
  fail "a trace over the table: status $status: $(cat "$work/device/err.txt")"
cmp -s "$work/table" "$work/device/破壊録" || fail "the table was changed"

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
