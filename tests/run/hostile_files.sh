#!/usr/bin/env bash
# Files that are not what they should be: a FIFO in place of each data file
# and of a picture and a sound, replays that are devices, FIFOs, folders or far too large, outputs that
# would overwrite the replay, a symlinked and a read-only settings file, and
# words of a megabyte in the input. The game never hangs (each run has a
# minute as a guard), each fault is one line on stderr, bad input exits 2 and
# what is not the game's to replace is left as it was.
set -u
here=$(cd "$(dirname "$0")" && pwd)
game="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$here/support/checks.bash"

# A run that leaves the options screen once, one step down on the effects
# volume: it reads both data files and saves the settings.
save_replay >save.txt

# lines FILE PATTERN...: FILE holds exactly one line for each pattern, in order.
lines() {
  local file=$1
  shift
  local got
  got=$(wc -l <"$file")
  [ "$got" -eq $# ] || { fail "$file has $got lines, not $#: $(cat "$file")"; return; }
  local n=1 pattern
  for pattern in "$@"; do
    sed -n "${n}p" "$file" | grep -q -- "$pattern" || fail "$file line $n is not \"$pattern\": $(sed -n "${n}p" "$file")"
    n=$((n + 1))
  done
}

settings() { od -An -v -td4 --endian=little "$1" | xargs; }

# --- FIFOs in place of both data files ---------------------------------------
mkdir fifo
mkfifo fifo/破壊録 fifo/system
play fifo --headless --replay ../save.txt --stats
[ "$status" -eq 0 ] || fail "FIFO data files: status $status"
lines fifo/err.txt \
  '^hatakebuster: ./破壊録: not read, the high scores start empty: it is a FIFO, not a regular file$' \
  '^hatakebuster: ./system: not read, the settings keep their defaults: it is a FIFO, not a regular file$' \
  '^hatakebuster: ./system: the settings were not saved: it is a FIFO, not a regular file, and is left as it is$'
[ -p fifo/破壊録 ] && [ -p fifo/system ] || fail "a FIFO was replaced: $(ls -l fifo)"
grep -q '"seVolume":99,' fifo/out.txt || fail "the game did not go on with the defaults: $(cat fifo/out.txt)"
[ "$(ls -A fifo | wc -l)" -eq 4 ] || fail "something was left beside the FIFOs: $(ls -A fifo)"

# --- FIFOs in place of a picture and a sound -----------------------------------
build=$(dirname "$game")
mkdir -p assets/bin
cp "$game" assets/bin/hatakebuster
[ ! -e "$build/hatakebuster-play" ] || cp "$build/hatakebuster-play" assets/bin/
cp -r "$build/graph" "$build/sound" assets/bin/
rm assets/bin/graph/kusa32.png assets/bin/sound/ドカン.ogg
mkfifo assets/bin/graph/kusa32.png assets/bin/sound/ドカン.ogg
game_copy=$work/assets/bin/hatakebuster
(cd assets && timeout 60 "$game_copy" --headless --replay ../save.txt --screenshot 150:shot.png \
  >out.txt 2>err.txt)
status=$?
[ "$status" -eq 0 ] || fail "FIFO assets: status $status (124: the game hung)"
lines assets/err.txt \
  "sound/ドカン.ogg: the sound was not loaded: it is not a regular file\$" \
  "graph/kusa32.png: the picture was not loaded: it is not a regular file\$"
[ -s assets/shot.png ] || fail "FIFO assets: no screenshot"

# --- replays that are not regular files, or too large --------------------------
mkfifo replay.fifo
mkdir replay.dir
truncate -s 20G sparse.txt  # takes no disk
for case in "/dev/zero|it is a character device, not a regular file" \
            "$work/replay.fifo|it is a FIFO, not a regular file" \
            "$work/replay.dir|it is a directory, not a regular file" \
            "$work/sparse.txt|it is larger than the 64 MB a replay may be"; do
  replay=${case%%|*}
  why=${case#*|}
  rm -rf refused
  play refused --headless --replay "$replay" --trace trace.txt --stats
  [ "$status" -eq 2 ] || fail "--replay $replay: status $status, not 2"
  lines refused/err.txt "^hatakebuster: $replay: not a replay: $why\$"
  [ "$(ls refused)" = "$(printf 'err.txt\nout.txt')" ] || fail "--replay $replay wrote $(ls refused)"
done

# --- outputs that would overwrite the replay -----------------------------------
cp save.txt keep.txt
for option in "--trace ./keep.txt" "--record $work/keep.txt" "--screenshot 5:../$(basename "$work")/keep.txt"; do
  # shellcheck disable=SC2086
  play . --headless --replay keep.txt $option
  [ "$status" -eq 2 ] || fail "$option: status $status, not 2"
  lines err.txt "names the same file as the replay"
  cmp -s keep.txt save.txt || fail "$option changed the replay"
done
play . --headless --replay keep.txt --record /nonexistent/rec.txt
[ "$status" -eq 2 ] || fail "--record into no folder: status $status, not 2"
lines err.txt '^hatakebuster: --record /nonexistent/rec.txt: cannot be written: No such file or directory$'

# --- a symlinked settings file, and a read-only one ---------------------------
mkdir -p links elsewhere
printf '\1\0\0\0\2\0\0\0\0\0\0\0' >elsewhere/system.dat  # 1, 2, 0
ln -s ../elsewhere/system.dat links/system
play links --headless --replay ../save.txt
[ "$status" -eq 0 ] || fail "symlinked settings: status $status"
[ -L links/system ] && [ "$(readlink links/system)" = "../elsewhere/system.dat" ] ||
  fail "the link was replaced: $(ls -l links)"
[ "$(settings elsewhere/system.dat)" = "0 2 0" ] || fail "the link's target holds $(settings elsewhere/system.dat), not 0 2 0"
[ "$(ls -A links)" = "$(printf 'err.txt\nout.txt\nsystem')" ] || fail "left beside the link: $(ls -A links)"
[ "$(ls -A elsewhere)" = "system.dat" ] || fail "left beside the target: $(ls -A elsewhere)"

mkdir readonly
printf '\x32\0\0\0\x32\0\0\0\1\0\0\0' >readonly/system  # 50, 50, 1
chmod 444 readonly/system
play readonly --headless --replay ../save.txt
[ "$status" -eq 0 ] || fail "read-only settings: status $status"
[ "$(stat -c %a readonly/system)" = "444" ] || fail "the mode became $(stat -c %a readonly/system)"
[ "$(settings readonly/system)" = "49 50 1" ] || fail "the read-only file holds $(settings readonly/system), not 49 50 1"

# --- a megabyte of one word (an argument may hold 128 KB) -----------------------
word=$(head -c 1048576 /dev/zero | tr '\0' 'w')
play . --"${word:0:100000}"
[ "$status" -eq 2 ] || fail "a huge option: status $status"
[ "$(wc -c <err.txt)" -lt 300 ] || fail "a huge option gives $(wc -c <err.txt) bytes of message"
lines err.txt '^hatakebuster: unknown option "--wwww*\.\.\." (see --help)$'
{ printf 'hatakebuster-replay 1\nseed 1\n5 +'; printf '%s' "$word"; printf '\nend 9\n'; } >long.txt
play . --headless --replay long.txt
[ "$status" -eq 2 ] || fail "a replay with a huge key: status $status"
[ "$(wc -c <err.txt)" -lt 300 ] || fail "a huge key gives $(wc -c <err.txt) bytes of message"
lines err.txt '^hatakebuster: long.txt:3: unknown key "wwww*\.\.\."$'

[ "$failures" -eq 0 ] && echo "hostile files: every case refused or survived as it should"
exit "$failures"
