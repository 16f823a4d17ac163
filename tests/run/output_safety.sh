#!/usr/bin/env bash
# What the game writes never destroys what it did not make, and never dies or
# hangs without a word: a screenshot into a device leaves the device node; a
# frame log, trace or recording naming the replay, another output or a saved
# file is refused; two games in one folder keep both scores; a closed pipe on
# stdout or stderr is a write error, not a silent death; a FIFO output with
# no reader is refused at start; a screenshot the run never reaches and a
# recording cut short by a desync are each named in one line. Device nodes
# are made in a scratch folder (as root); the machine's own are never used.
set -u
here=$(cd "$(dirname "$0")" && pwd)
game="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$here/support/checks.bash"

whole_game_replay >game.txt
save_replay >save.txt

# one_line DIR PATTERN: err.txt in DIR is one line, matching PATTERN.
one_line() {
  [ "$(wc -l <"$1/err.txt")" -eq 1 ] && grep -q -- "$2" "$1/err.txt" ||
    fail "$1: not one line matching \"$2\": $(cat "$1/err.txt")"
}

# --- a screenshot into a device that takes nothing -----------------------------
if mkdir dev && mknod dev/full c 1 7 2>/dev/null; then
  play dev --headless --replay ../save.txt --screenshot 150:full
  [ "$status" -eq 4 ] || fail "a screenshot into a full device: status $status, not 4"
  one_line dev '^hatakebuster: full: the screenshot of frame 150 was not written: No space left on device$'
  [ -c dev/full ] || fail "the device node was removed or replaced: $(ls -l dev)"
else
  echo "(mknod is not allowed here: the device case is left out)"
fi

# --- outputs over the replay, each other or the saved files ---------------------
mkdir clash
cp save.txt clash/run.txt
printf '\x39\x30\0\0' >clash/破壊録
cp clash/破壊録 clash/table-before
cases=(
  "--frame-log run.txt|--frame-log names the same file as the replay: run.txt"
  "--trace t.txt --frame-log t.txt|--frame-log names the same file as --trace: t.txt"
  "--trace 破壊録|--trace names the same file as the saved high scores: 破壊録"
  "--screenshot 5:./system|--screenshot 5 names the same file as the saved settings: ./system"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args message <<<"$c"
  # shellcheck disable=SC2086
  play clash --headless --replay run.txt $args
  [ "$status" -eq 2 ] || fail "$args: status $status, not 2"
  one_line clash "^hatakebuster: $message\$"
done
cmp -s clash/run.txt save.txt || fail "the replay was changed"
cmp -s clash/破壊録 clash/table-before || fail "the high-score table was changed"
[ -e clash/t.txt ] || [ -e clash/system ] && fail "a refused run wrote: $(ls -A clash)"

# --- two games in one folder keep both scores ------------------------------------
mkdir two
sed 's/^seed .*/seed 7/' game.txt >two/a.txt
sed 's/^seed .*/seed 8/' game.txt >two/b.txt
(cd two && "$game" --headless --replay a.txt --stats >a.json 2>a.err) &
(cd two && "$game" --headless --replay b.txt --stats >b.json 2>b.err) &
wait
score() { grep -o '"score":[0-9-]*' "$1" | head -n 1 | cut -d: -f2; }
a=$(score two/a.json)
b=$(score two/b.json)
table=$(od -An -v -td4 --endian=little two/破壊録 | xargs)
for s in "$a" "$b"; do
  [[ " $table " == *" $s "* ]] || fail "two games: the table $table lost the score $s"
done
[ -s two/a.err ] || [ -s two/b.err ] && fail "two games: $(cat two/a.err two/b.err)"

# --- closed pipes ----------------------------------------------------------------
mkdir pipes
# The stats into a pipe whose reader is gone: a write error, named; the
# other outputs are whole.
(cd pipes && exec "$game" --headless --replay ../game.txt --stats --trace trace.txt \
  --record rec.txt 2>err.txt) | true
status=${PIPESTATUS[0]}
[ "$status" -eq 4 ] || fail "--stats into a closed pipe: status $status, not 4"
one_line pipes '^hatakebuster: standard output: the stats were not written completely: Broken pipe$'
(cd pipes && "$game" --verify rec.txt --trace verified.txt >/dev/null 2>&1) ||
  fail "the recording beside a closed stdout does not replay"
cmp -s pipes/trace.txt pipes/verified.txt || fail "the trace beside a closed stdout is not whole"
# stderr into a closed pipe when a message is due: the run goes on and
# writes everything else.
mkdir pipes/fifo && mkfifo pipes/fifo/system
(cd pipes/fifo && exec "$game" --headless --replay ../../save.txt --stats --record rec.txt \
  2>&1 >stats.json) | true
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "stderr into a closed pipe: status $status, not 0"
[ -s pipes/fifo/stats.json ] && [ -s pipes/fifo/rec.txt ] ||
  fail "stderr into a closed pipe: the stats or the recording were not written"

# --- FIFO outputs that nobody reads ------------------------------------------------
mkdir fifos
mkfifo fifos/out
for option in "--trace out" "--record out" "--screenshot 5:out" "--frame-log out"; do
  # shellcheck disable=SC2086
  play fifos --headless --replay ../save.txt $option
  [ "$status" -eq 2 ] || fail "$option into a FIFO without a reader: status $status, not 2"
  one_line fifos ": cannot be written: it is a FIFO that no program reads from$"
done
# With a reader, the output is written into it. The reader is there once
# cat waits in its open of the FIFO (system call 257, openat; where the
# system call cannot be read, once cat sleeps), before the game starts.
timeout 60 cat fifos/out >fifos/read.txt &
reader=$!
for ((i = 0; i < 400; i++)); do
  cat_pid=$(pgrep -P "$reader" -x cat) &&
    { read -r call _ <"/proc/$cat_pid/syscall" 2>/dev/null && [ "$call" = 257 ] ||
      { [ ! -r "/proc/$cat_pid/syscall" ] && [ "$(awk '{print $3}' "/proc/$cat_pid/stat")" = S ]; }; } &&
    break
  sleep 0.05
done
play fifos --headless --replay ../save.txt --trace out
wait
[ "$status" -eq 0 ] && [ -s fifos/read.txt ] || fail "a trace into a read FIFO: status $status"
[ -p fifos/out ] || fail "the FIFO was replaced"

# --- what the run never wrote is named ------------------------------------------------
play late --headless --replay ../save.txt --screenshot 99999:late.png
[ "$status" -eq 4 ] || fail "a screenshot past the end: status $status, not 4"
one_line late '^hatakebuster: late.png: the screenshot of frame 99999 was not written: the run ended at frame 200 without showing it$'
[ -e late/late.png ] && fail "a screenshot past the end left a file"

# A desync: the recording asked for is what was played, up to the frame that
# differed, and it replays.
awk '$1 == 1200 && $2 == "check" { $3 = "0000000000000000" } 1' >desync.txt < <(
  cd "$work" && mkdir -p rec && cd rec && "$game" --headless --replay ../game.txt --record r.txt &&
    cat r.txt)
play desync --headless --replay ../desync.txt --record rec.txt
[ "$status" -eq 3 ] || fail "a desync: status $status, not 3"
[ "$(wc -l <desync/err.txt)" -eq 2 ] &&
  grep -q 'frame 1200: its state differs' desync/err.txt &&
  grep -q '^hatakebuster: rec.txt: the recording was written up to frame 1200$' desync/err.txt ||
  fail "a desync did not name the frame and the recording: $(cat desync/err.txt)"
tail -n 1 desync/rec.txt | grep -qx 'end 1200' || fail "the recording does not end at 1200"
(cd desync && "$game" --verify rec.txt >/dev/null 2>err2.txt) ||
  fail "the recording of a desynced run does not replay: $(cat desync/err2.txt)"

[ "$failures" -eq 0 ] && echo "outputs destroy nothing and fail aloud"
exit "$failures"
