#!/usr/bin/env bash
# A full disk: a save that cannot be kept and every output that cannot be
# written whole (recording, trace, screenshot, stats) each say so in one line,
# the run goes on to its end and exits with status 4, and the old settings
# file stays as it was with nothing left beside it. The disk is filled by
# RLIMIT_FSIZE everywhere (the game itself takes SIGXFSZ as a write error),
# and by a small tmpfs where this user may mount one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
game="$1"
work=$(mktemp -d)
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
source "$here/support/checks.bash"

save_replay >save.txt
old_settings() { printf '\x28\0\0\0\0\0\0\0\2\0\0\0' >"$1/system"; }  # 40, 0, 2

# check DIR ERRORS CAUSE: the run in DIR said in ERRORS, in order, one line
# for each loss, and kept the old settings file.
check() {
  local dir=$1 errors=$2 cause=$3
  [ "$status" -eq 4 ] || fail "$dir: status $status, not 4: $(cat "$errors")"
  local expected=(
    "^hatakebuster: ./system: the settings were not saved: writing failed: $cause\$"
    "^hatakebuster: shot.png: the screenshot of frame 150 was not written: $cause\$"
    "^hatakebuster: rec.txt: the recording was not written completely: $cause\$"
    "^hatakebuster: standard output: the stats were not written completely: $cause\$"
    "^hatakebuster: trace.txt: the trace was not written completely: $cause\$"
  )
  [ "$(wc -l <"$errors")" -eq ${#expected[@]} ] ||
    fail "$dir: $(wc -l <"$errors") lines, not ${#expected[@]}: $(cat "$errors")"
  local n=1 pattern
  for pattern in "${expected[@]}"; do
    sed -n "${n}p" "$errors" | grep -q -- "$pattern" ||
      fail "$dir: line $n is not \"$pattern\": $(sed -n "${n}p" "$errors")"
    n=$((n + 1))
  done
  [ "$(od -An -v -td4 --endian=little "$dir/system" | xargs)" = "40 0 2" ] ||
    fail "$dir: the old settings file changed"
  [ -e "$dir/shot.png" ] && fail "$dir: half a screenshot was left"
  local stray
  stray=$(ls -A "$dir" | grep -E '^\.?system\.' || true)
  [ -z "$stray" ] || fail "$dir: left behind: $stray"
}

outputs=(--headless --replay "$work/save.txt" --trace trace.txt --record rec.txt --stats
         --screenshot 150:shot.png)

# --- RLIMIT_FSIZE: no file may grow past 0 bytes --------------------------------
mkdir limit
old_settings limit
# stderr goes through a pipe, which the limit does not touch.
(cd limit && ulimit -f 0 && exec "$game" "${outputs[@]}" 2>&1 >stats.json) |
  cat >limit-err.txt
status=${PIPESTATUS[0]}
check limit limit-err.txt "File too large"

# --- a tmpfs with no room left ------------------------------------------------
mkdir disk
if mount -t tmpfs -o size=256k,mode=0755 tmpfs disk 2>/dev/null; then
  mounted="$work/disk"
  old_settings disk
  dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null  # until the disk is full
  (cd disk && exec "$game" "${outputs[@]}" >stats.json 2>../disk-err.txt)
  status=$?
  check disk disk-err.txt "No space left on device"
else
  echo "(no tmpfs can be mounted here: the RLIMIT_FSIZE case stands for the full disk)"
fi

# --- stats to a full device (a node of our own, where mknod is allowed) ---------
mkdir full
if mknod full/device c 1 7 2>/dev/null; then
  (cd full && exec "$game" --headless --replay ../save.txt --stats >device 2>err.txt)
  status=$?
  [ "$status" -eq 4 ] || fail "--stats to a full device: status $status, not 4"
  grep -qx 'hatakebuster: standard output: the stats were not written completely: No space left on device' \
    full/err.txt || fail "--stats to a full device said: $(cat full/err.txt)"
else
  echo "(mknod is not allowed here: the full device case is left out)"
fi

[ "$failures" -eq 0 ] && echo "a full disk loses nothing silently"
exit "$failures"
