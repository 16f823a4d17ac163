#!/usr/bin/env bash
# The game of a target build (Windows under Wine, the web build under Node)
# against the Linux build, headless, from the same replays: a whole game
# recorded, a second game in the same folder, a game in a folder with a
# Japanese name, two options sessions and --verify of the Linux recording
# give byte-identical stats, traces, recordings and saved files (with the
# same modes); four screenshots, two of them in fades, hold the same pixels
# (within --tolerance); bad command lines and replays are refused with the
# same status and message by every program of the target.
#
#   same_as_linux.sh --linux GAME --name NAME [--zip ZIP [--built FILE]] [--assets DIR]
#                    [--tolerance N] --game FILE [--game FILE...] -- RUNNER...
#
#   --linux GAME    the Linux build's game, the reference
#   --name NAME     the target, in messages (windows, web)
#   --zip ZIP       the target's package: unzipped first, and each --game is
#                   a path inside it
#   --built FILE    with --zip: a program of the build, which the package
#                   must not be older than (scripts/windows.sh packs it anew)
#   --assets DIR    a native build folder whose graph/ and sound/ are linked
#                   into every folder the target's game runs in (the web game
#                   under Node finds them there, as it does in the page)
#   --tolerance N   how far (of 255) a channel of a screenshot's pixel may be
#                   from Linux's: 0 (the default) for the same pixels
#   --game FILE     a program of the target, run as RUNNER... FILE; the first
#                   plays the games, each is given the bad input
#   RUNNER...       what runs a program of the target on this machine (the
#                   build's CMAKE_CROSSCOMPILING_EMULATOR: wine, node)
#
# tests/CMakeLists.txt runs it as the test target_same_as_linux of the
# Windows and web builds (ctest -L target).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux='' name='' zip='' built='' assets='' tolerance=0
games=()
while (($#)); do
  case "$1" in
    --linux) linux=$2 ;;
    --name) name=$2 ;;
    --zip) zip=$2 ;;
    --built) built=$2 ;;
    --assets) assets=$2 ;;
    --tolerance) tolerance=$2 ;;
    --game) games+=("$2") ;;
    --) shift; break ;;
    *) echo "same_as_linux: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
runner=("$@")
if [ -z "$linux" ] || [ -z "$name" ] || ((${#games[@]} == 0)) || ((${#runner[@]} == 0)); then
  echo "usage: same_as_linux.sh --linux GAME --name NAME [--zip ZIP [--built FILE]] [--assets DIR] [--tolerance N] --game FILE... -- RUNNER..." >&2
  exit 2
fi
[ -x "$linux" ] || { echo "same_as_linux: no Linux game at $linux (build the native one first)" >&2; exit 2; }
# The games run in folders of their own: every path made absolute.
linux=$(realpath "$linux")
[ -z "$zip" ] || zip=$(realpath "$zip")
[ -z "$assets" ] || assets=$(realpath "$assets")
[ -n "$zip" ] || for i in "${!games[@]}"; do games[i]=$(realpath "${games[i]}"); done

# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$zip" ]; then
  [ -f "$zip" ] || { echo "same_as_linux: no package $zip" >&2; exit 2; }
  if [ -n "$built" ] && [ "$built" -nt "$zip" ]; then
    echo "same_as_linux: $zip is older than $built: pack the build again" >&2
    exit 2
  fi
  mkdir "$work/package"
  (cd "$work/package" && unzip -q "$zip") || { echo "same_as_linux: $zip does not unzip" >&2; exit 2; }
  for i in "${!games[@]}"; do games[i]="$work/package/${games[i]}"; done
fi
for game in "${games[@]}"; do
  [ -f "$game" ] || { echo "same_as_linux: no $name program $game" >&2; exit 2; }
done
echo "$name: ${runner[*]} ${games[0]}, against $linux"

whole_game_replay >"$work/whole.txt"
save_replay >"$work/save.txt"
options_loop 2000 >"$work/options.txt"

# run SYSTEM DIR RUN OPTIONS...: the game of SYSTEM (linux or the target) in
# $work/SYSTEM/DIR, headless, with its stats in RUN.json and its trace in
# RUN.trace; it must end well and say nothing.
run() {
  local system=$1 dir=$2 run=$3
  shift 3
  mkdir -p "$work/$system/$dir"
  local game=("$linux")
  if [ "$system" != linux ]; then
    game=("${runner[@]}" "${games[0]}")
    if [ -n "$assets" ]; then
      ln -sfn "$assets/graph" "$work/$system/$dir/graph"
      ln -sfn "$assets/sound" "$work/$system/$dir/sound"
    fi
  fi
  local status=0
  (cd "$work/$system/$dir" && "${game[@]}" --stats --trace "$run.trace" "$@" >"$run.json" 2>"$run.err") ||
    status=$?
  [ "$status" -eq 0 ] || fail "$system $dir $run exited $status: $(head -c 300 "$work/$system/$dir/$run.err")"
  [ -s "$work/$system/$dir/$run.err" ] && fail "$system $dir $run said: $(head -c 300 "$work/$system/$dir/$run.err")"
  return 0
}

for system in linux "$name"; do
  run "$system" whole first --headless --replay ../../whole.txt --record rec.txt \
    --screenshot 12:howto.png --screenshot 4000:play.png --screenshot 7796:flash.png \
    --screenshot 8150:title.png
  # A second game in the same folder: its save replaces the first one's.
  run "$system" whole second --headless --replay ../../whole.txt
  run "$system" セーブ先フォルダ first --headless --replay ../../whole.txt
  run "$system" save first --headless --replay ../../save.txt
  run "$system" options first --headless --replay ../../options.txt
  # Linux's recording, checks and all, verified by each system.
  run "$system" verify first --verify ../../linux/whole/rec.txt
done

# same DIR FILES...: each file is the same, byte for byte, on both.
same() { same_files "$work" "$name" "$@"; }
same whole first.json first.trace second.json second.trace rec.txt 破壊録
same セーブ先フォルダ first.json first.trace 破壊録
same save first.json first.trace system
same options first.json first.trace system
same verify first.json first.trace
for file in "$work/$name"/*/破壊録 "$work/$name"/*/system; do
  [ "$(stat -c %a "$file")" = "$(stat -c %a "$work/linux/${file#"$work/$name"/}")" ] ||
    fail "$file has mode $(stat -c %a "$file"), not Linux's"
done
cmp -s "$work/linux/whole/first.json" "$work/linux/verify/first.json" ||
  fail "--verify's stats differ from the run's"
grep -q '"frames":8201,' "$work/$name/whole/first.json" ||
  fail "the $name game did not play the whole replay: $(cat "$work/$name/whole/first.json")"
# The second game's save replaced the first one's: the table holds both
# games' scores, as the second game's stats say.
table=$(od -An -v -t d4 "$work/$name/whole/破壊録" | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
grep -q "\"highScores\":\[$table\]" "$work/$name/whole/second.json" ||
  fail "破壊録 ($table) is not the table the second game ended with: $(cat "$work/$name/whole/second.json")"
cmp -s "$work/$name/whole/破壊録" "$work/$name/セーブ先フォルダ/破壊録" &&
  fail "the second game's save did not replace the first one's"
if [ -n "$(find "$work/$name/whole" "$work/$name/save" "$work/$name/options" -name '.*' -type f)" ]; then
  fail "a temporary file was left beside the saved files"
fi

# Pictures: the same (the PNG encoders may differ), or within the tolerance
# for a few pixels whose blend rounds otherwise. Frames 12 and 7796 are in
# fades: the how-to picture coming in over the title, the round going to
# black.
for shot in howto play flash title; do
  /usr/bin/python3 "$here/../web/compare_pictures.py" "$work/linux/whole/$shot.png" \
    "$work/$name/whole/$shot.png" "$tolerance" ||
    fail "the $name build's $shot.png differs from Linux's by more than $tolerance/255"
done

# Bad input: refused by Linux's game and every program of the target with
# the same status and message.
printf 'hatakebuster-replay 1\nseed 1\n10 +z\n5 -z\nend 20\n' >"$work/bad.txt"
printf 'hatakebuster-replay 2\nseed 1\n0 check 0123456789abcdeg\nend 20\n' >"$work/badcheck.txt"
sed 's/^1200 check .*/1200 check 0000000000000000/' "$work/linux/whole/rec.txt" >"$work/altered.txt"
for words in "--bogus" "--seed 12x" "--headless --replay missing.txt" "--headless --replay bad.txt" \
  "--headless --replay badcheck.txt" "--verify altered.txt"; do
  # shellcheck disable=SC2086 # the words are split on purpose
  (cd "$work" && "$linux" $words >/dev/null 2>"$work/linux.err") && status=0 || status=$?
  echo "$status" >>"$work/linux.err"
  for game in "${games[@]}"; do
    # shellcheck disable=SC2086
    (cd "$work" && "${runner[@]}" "$game" $words >/dev/null 2>"$work/target.err") && status=0 || status=$?
    echo "$status" >>"$work/target.err"
    cmp -s "$work/linux.err" "$work/target.err" ||
      fail "hatakebuster $words: Linux said $(tr '\n' ' ' <"$work/linux.err"), $(basename "$game") $(tr '\n' ' ' <"$work/target.err")"
  done
done

((failures == 0)) || { echo "same_as_linux: $failures failure(s) on $name"; exit 1; }
echo "$name: the same stats, traces, recordings, saves, pictures and refusals as Linux"
