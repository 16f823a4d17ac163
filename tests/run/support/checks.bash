# Shared by the whole-program tests in tests/run: a check that fails without
# stopping the script (the script ends with `exit "$failures"`), and the
# replays of the options screen that make the game save its settings.

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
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
