#!/usr/bin/env bash
# Regenerates the pictures of the screens in docs/screens/ from a replayed
# game: title, options, how-to, play and results.
# Usage: scripts/screenshots.sh [GAME]   (after scripts/setup.sh has built the
# game; GAME is another built hatakebuster, its pictures beside it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
game="$(realpath "${1:-$root/build/default/hatakebuster}")"
out="$root/docs/screens"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

events() {
  echo "12 +down"      # 設定
  echo "13 -down"
  echo "20 +z"
  echo "21 -z"
  echo "100 +right"    # raise the effects volume a little
  echo "104 -right"
  echo "120 +x"        # back to the title
  echo "121 -x"
  echo "230 +up"       # スタート
  echo "231 -up"
  echo "240 +z"
  echo "241 -z"
  for ((f = 600; f < 7900; f += 9)); do   # fire all round long
    echo "$f +z"
    echo "$((f + 1)) -z"
  done
  for ((f = 620; f < 7900; f += 400)); do # and ride the rail
    echo "$f +up"
    echo "$((f + 60)) -up"
    echo "$((f + 200)) +down"
    echo "$((f + 260)) -down"
  done
}
{
  echo "hatakebuster-replay 1"
  echo "seed 7"
  events | sed 's/ *#.*//' | sort -s -n -k1,1
  echo "end 8400"
} >"$work/screens.txt"

cd "$work"
"$game" --headless --replay screens.txt \
  --screenshot 10:"$out/title.png" \
  --screenshot 110:"$out/options.png" \
  --screenshot 330:"$out/howto.png" \
  --screenshot 2400:"$out/play.png" \
  --screenshot 8400:"$out/results.png"
echo "wrote $(ls "$out")"
