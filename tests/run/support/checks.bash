# Shared by the whole-program tests in tests/run, scripts/test-windows.sh and
# scripts/test-web.sh:
# a check that fails without stopping the script (the script ends with
# `exit "$failures"`), a whole game, and the replays of the options screen
# that make the game save its settings.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# play DIR ARGS...: runs $game in DIR (made if missing), with a minute as a
# guard against a hang; sets status and leaves out.txt and err.txt there.
play() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && timeout 60 "$game" "$@" >out.txt 2>err.txt)
  status=$?
  [ "$status" -ne 124 ] || fail "$dir: the game hung (stopped after 60 s): $*"
}

# same_files WORK OTHER DIR FILES...: each file that the Linux game wrote in
# WORK/linux/DIR is there in WORK/OTHER/DIR too, byte for byte (OTHER: the
# build compared with Linux's, windows or web).
same_files() {
  local work=$1 other=$2 dir=$3 file
  shift 3
  for file in "$@"; do
    if [ ! -f "$work/linux/$dir/$file" ]; then
      fail "$dir: Linux wrote no $file"
    elif ! cmp -s "$work/linux/$dir/$file" "$work/$other/$dir/$file"; then
      fail "$dir: $file differs between Linux and $other"
    fi
  done
}

# save_replay: the options screen opened once, one step down on the effects
# volume, and left at frame 110, which saves the settings; the run ends at
# frame 200.
save_replay() {
  cat <<'REPLAY'
hatakebuster-replay 1
seed 1
2 +down
3 -down
4 +z
5 -z
100 +left
101 -left
110 +x
111 -x
end 200
REPLAY
}

# options_loop END: the options screen left again and again, one step down
# on the effects volume each time (100, 99, ... 0, 0, ...): a save every 200
# frames until frame END.
options_loop() {
  echo "hatakebuster-replay 1"
  echo "seed 1"
  echo "2 +down"
  echo "3 -down"
  local b
  for ((b = 10; b + 91 < $1; b += 200)); do
    echo "$b +z"
    echo "$((b + 1)) -z"
    echo "$((b + 80)) +left"
    echo "$((b + 81)) -left"
    echo "$((b + 90)) +x"
    echo "$((b + 91)) -x"
  done
  echo "end $1"
}

# whole_game_replay: from the title through a whole round (a shot every 12
# frames, drifting up and down), the results and back to the title; the run
# ends at frame 8200.
whole_game_replay() {
  echo "hatakebuster-replay 1"
  echo "seed 20261215"
  {
    echo "2 +z" # スタート
    echo "3 -z"
    local f
    for ((f = 400; f < 7700; f += 12)); do
      echo "$f +z"
      echo "$((f + 1)) -z"
    done
    echo "500 +up"
    echo "560 -up"
    echo "3000 +down"
    echo "3100 -down"
    echo "8100 +space" # leave the results
    echo "8101 -space"
  } | sort -s -n -k1,1
  echo "end 8200"
}
