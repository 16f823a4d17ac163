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

# start_x_screen_file WORK SCREEN [XVFB OPTION...]: start_private_x, with the
# screen kept in an XWD file (-fbdir WORK/fb) that the pixel checks read; sets
# fb to that file's path.
start_x_screen_file() {
  local work=$1 screen=$2
  shift 2
  mkdir -p "$work/fb"
  fb="$work/fb/Xvfb_screen0"
  start_private_x "$work" "$screen" -fbdir "$work/fb" "$@"
}

# stop_started PID: a process this shell started, if it still runs (none for
# ""), is sent TERM and waited for.
stop_started() {
  { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; } || return 0
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}

# window_tools FAIL TOOL...: sets py to Debian's own python3 (it starts in a
# tenth of a second; a wrapper found first in PATH can take many times that,
# and the checks start it for every look), and calls FAIL with the first of
# Xvfb, xdotool, xwininfo, the TOOLs and python that is not installed.
window_tools() {
  local fail=$1 tool
  shift
  py=/usr/bin/python3
  [ -x "$py" ] || py=$(command -v python3) || py=python3
  for tool in Xvfb xdotool xwininfo "$@" "$py"; do
    command -v "$tool" >/dev/null || "$fail" "$tool is not installed (scripts/setup.sh installs it)"
  done
}
