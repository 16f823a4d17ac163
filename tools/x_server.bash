# A private X server for the window tests and benchmarks (sourced).

# start_private_x WORK SCREEN [XVFB OPTION...]: starts Xvfb on a free display
# (-displayfd picks it) with one screen of SCREEN (WIDTHxHEIGHTxDEPTH), its
# output in WORK/xvfb.log; sets xvfb_pid, exports DISPLAY and unsets
# WAYLAND_DISPLAY and SDL_VIDEODRIVER, so that the game finds that display
# and no other. False when the server ended or gave no display number within
# 10 s.
#
# -noreset: by default the server resets when its last client leaves (the
# full-screen question's box, xdotool, a game that just quit) and drops a
# client that connects meanwhile, so that the next game would now and then
# find no display.
start_private_x() {
  local work=$1 screen=$2 i
  shift 2
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  grep -q '^[0-9]' "$work/display" || return 1
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}
