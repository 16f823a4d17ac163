#!/usr/bin/env bash
# The desktop menu's entry starts the game with --data-home, which keeps the
# high scores and settings in $XDG_DATA_HOME/hatakebuster, or in
# ~/.local/share/hatakebuster when that is unset, made if missing. Started
# from a terminal without it, the game keeps them in the current folder. A
# data folder that cannot be made is said in one line, and the game keeps
# its files in the current folder as before.
set -u
here=$(cd "$(dirname "$0")" && pwd)
game="$1"
source_dir=${HB_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$here/support/checks.bash"

entry="$source_dir/dist/org.hatakebuster.hatakebuster.desktop"
grep -qx 'Exec=hatakebuster --data-home' "$entry" || fail "the desktop entry runs $(grep '^Exec=' "$entry")"

save_replay >save.txt

# play CASE ENV... -- ARGS...: runs the game from the folder CASE/cwd with
# the environment changed as given; sets status.
play() {
  local dir=$1
  shift
  local env=()
  while [ "$1" != "--" ]; do
    env+=("$1")
    shift
  done
  shift
  mkdir -p "$dir/cwd"
  (cd "$dir/cwd" && env "${env[@]}" "$game" --headless --replay "$work/save.txt" "$@" \
    >../out.txt 2>../err.txt)
  status=$?
}

# saved_in CASE FOLDER: the settings were saved in FOLDER, and nowhere else
# under CASE.
saved_in() {
  local dir=$1 folder=$2
  [ "$status" -eq 0 ] || fail "$dir: status $status: $(cat "$dir/err.txt")"
  [ -f "$folder/system" ] || fail "$dir: no settings file in $folder"
  local all
  all=$(find "$work/$dir" -name system -print | paste -sd " ")
  [ "$all" = "$folder/system" ] || fail "$dir: settings files at $all, not only $folder"
}

play xdg "XDG_DATA_HOME=$work/xdg/data" "HOME=$work/xdg/home" -- --data-home
saved_in xdg "$work/xdg/data/hatakebuster"
[ -s xdg/err.txt ] && fail "xdg: said $(cat xdg/err.txt)"
[ "$(stat -c %a xdg/data)" = 700 ] || fail "the folders made are not private: $(stat -c %a xdg/data)"

play home -u XDG_DATA_HOME "HOME=$work/home/me" -- --data-home
saved_in home "$work/home/me/.local/share/hatakebuster"

play relative "XDG_DATA_HOME=relative/data" "HOME=$work/relative/me" -- --data-home
saved_in relative "$work/relative/me/.local/share/hatakebuster"

play terminal "XDG_DATA_HOME=$work/terminal/data" --
saved_in terminal "$work/terminal/cwd"

# A file where the data folder should be: one line, and the current folder.
mkdir blocked
: >blocked/data
play blocked "XDG_DATA_HOME=$work/blocked/data" -- --data-home
saved_in blocked "$work/blocked/cwd"
grep -qx "hatakebuster: $work/blocked/data/hatakebuster: cannot make the folder: Not a directory: the high scores and settings are kept in the current folder" \
  blocked/err.txt || fail "blocked: said $(cat blocked/err.txt)"

[ "$failures" -eq 0 ] && echo "a menu launch keeps its files in the data folder, a terminal launch where it stands"
exit "$failures"
