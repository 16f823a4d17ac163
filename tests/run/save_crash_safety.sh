#!/usr/bin/env bash
# The game killed (SIGKILL) at random moments around its saves, many times:
# each time the settings file or the high-score table is the old one or the
# new one, whole, never torn, and the next start-up leaves no temporary file
# behind. HB_KILLS sets how many kills the settings get (default 100, or 20
# in a sanitizer build, HB_SANITIZED=1, where each run starts slowly); the
# table, whose saves come once a round, gets half as many.
set -u
here=$(cd "$(dirname "$0")" && pwd)
game="$1"
default_kills=100
[ "${HB_SANITIZED:-0}" = 1 ] && default_kills=20
kills=${HB_KILLS:-$default_kills}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$here/support/checks.bash"

# Settings: the options screen left again and again, a save every 200
# frames (options_loop).
options_loop 1000000 >settings-loop.txt
options_loop 200 >settings-once.txt

# The table: round after round, each ending with a save.
rounds() {  # rounds COUNT
  echo "hatakebuster-replay 1"
  echo "seed 7"
  local k b f
  for ((k = 0; k < $1; k++)); do
    b=$((k * 8400))
    echo "$((b + 2)) +z"
    echo "$((b + 3)) -z"
    for ((f = b + 400; f < b + 7700; f += 12)); do
      echo "$f +z"
      echo "$((f + 1)) -z"
    done
    echo "$((b + 8100)) +space"
    echo "$((b + 8101)) -space"
  done
  echo "end $(($1 * 8400))"
}
# Long enough that a run is still playing when the kill comes: a round
# takes a few milliseconds headless.
rounds 200 >record-loop.txt
rounds 1 >record-once.txt

# pause SECONDS: a short wait without starting a process (a read that times
# out on a FIFO nobody writes to).
mkfifo "$work/never"
exec 9<>"$work/never"
pause() { read -r -t "$1" -u 9 || true; }
# pause_below MICROSECONDS: a wait of a random length below that.
pause_below() {
  local delay
  printf -v delay '0.%06d' $(((RANDOM * 32768 + RANDOM) % $1))
  pause "$delay"
}

# leftovers DIR FILE: temporary files of FILE's saves in DIR.
leftovers() { ls -A "$1" | grep -E "^\.$2\.hb-tmp-[A-Za-z0-9]{6}\$" || true; }

settings_valid() {  # the settings file is whole and is one that a save wrote
  local values
  [ "$(stat -c %s "$1")" -eq 12 ] || return 1
  values=$(od -An -v -td4 --endian=little "$1" | xargs)
  [[ "$values" =~ ^([0-9]+)\ 100\ 0$ ]] && [ "${BASH_REMATCH[1]}" -le 99 ]
}

record_valid() {  # the table is whole: ten entries, best first
  [ "$(stat -c %s "$1")" -eq 40 ] || return 1
  od -An -v -td4 --endian=little "$1" | xargs -n 1 |
    awk 'NR > 1 && $1 > last { bad = 1 } { last = $1 } $1 < 0 { bad = 1 } END { exit bad }'
}

# one_kill FILE LOOP ONCE MAXDELAY_US VALID DIR: start the game in DIR, wait
# for its first save of FILE, kill it at a random moment within MAXDELAY or
# as soon as it is seen saving again, check FILE, save once more and check
# that nothing is left. Says "hit" when the kill left a temporary file,
# "FAIL: ..." for each fault.
one_kill() {
  local file=$1 loop=$2 once=$3 most=$4 valid=$5 dir=$6 i status left
  mkdir "$dir"
  (cd "$dir" && exec "$game" --headless --replay "$work/$loop" >/dev/null 2>>"$dir.err") &
  local game_pid=$!
  for ((i = 0; i < 2000; i++)); do
    [ -e "$dir/$file" ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    pause 0.005
  done
  if ((RANDOM % 2)); then
    pause_below "$most"
  else
    # Half the kills wait for a save under way: a temporary file of FILE.
    local j f
    for ((j = 0; j < 4000; j++)); do
      for f in "$dir"/."$file".hb-tmp-??????; do
        [ -e "$f" ] && break 2
      done
      pause 0.0005
    done
  fi
  kill -9 "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  status=$?
  [ "$status" -eq 137 ] || echo "FAIL: $dir: the game was not killed in the middle of its run (status $status)"
  [ -n "$(leftovers "$dir" "$file")" ] && echo hit
  if [ -e "$dir/$file" ] && ! "$valid" "$dir/$file"; then
    echo "FAIL: $dir: a torn $file after a kill: $(od -An -v -td4 "$dir/$file" | xargs)"
  fi
  # The next run clears at its start what the killed one left.
  (cd "$dir" && "$game" --headless --replay "$work/$once" >/dev/null 2>>"$dir.err") ||
    echo "FAIL: $dir: the run after the kill failed"
  "$valid" "$dir/$file" || echo "FAIL: $dir: $file not whole after the next save"
  left=$(leftovers "$dir" "$file")
  [ -z "$left" ] || echo "FAIL: $dir: left after the next save: $left"
  [ -s "$dir.err" ] && echo "FAIL: $dir: the game complained: $(head -n 3 "$dir.err")"
  rm -rf "$dir" "$dir.err"
}

# torture FILE LOOP ONCE MAXDELAY_US COUNT VALID: COUNT kills, two at a time.
torture() {
  local file=$1 loop=$2 once=$3 most=$4 count=$5 valid=$6 n
  for ((n = 0; n < count; n++)); do
    one_kill "$file" "$loop" "$once" "$most" "$valid" "$work/$file-$n" >"$work/$file-$n.out" &
    if ((n % 2 == 1)); then wait; fi
  done
  wait
  cat "$work/$file"-*.out >"$work/$file.out"
  rm -f "$work/$file"-*.out
  local hits
  hits=$(grep -c '^hit$' "$work/$file.out")
  while IFS= read -r line; do fail "${line#FAIL: }"; done < <(grep '^FAIL: ' "$work/$file.out")
  echo "$file: $count kills, $hits in the middle of a save (a temporary file was there)"
}

torture system settings-loop.txt settings-once.txt 20000 "$kills" settings_valid
torture 破壊録 record-loop.txt record-once.txt 150000 "$((kills / 2))" record_valid

[ "$failures" -eq 0 ] && echo "no kill tore a saved file or left one behind"
exit "$failures"
