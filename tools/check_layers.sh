#!/usr/bin/env bash
# Checks the layers of the game's source: every #include of one of our own
# headers ("folder/name.h") must come from a folder that may use that folder,
# and SDL's headers are seen only by the SDL backend and the entry point.
# Prints every include that breaks the rules as file:line and fails if there
# is one.
#
#   tools/check_layers.sh [source folder]   (default: src beside tools/)
set -u
src="${1:-$(cd "$(dirname "$0")/.." && pwd)/src}"
if [ ! -d "$src" ]; then
  echo "check_layers: no folder $src" >&2
  exit 2
fi
src=$(cd "$src" && pwd)

# Bottom to top: what each part of the game may include besides itself.
declare -A allowed=(
  [system]=""
  [media]=""
  [media_sdl]="media system"
  [game]="media system"
  [input]="game media system"
  [save]="game media system"
  [screens]="game input save media system"
  [round]="game input save screens media system"
  [frame]="game input save screens round media system"
  [replay]="frame game input save screens round media system"
  [app]="replay frame game input save screens round online media system"
  [server]="replay frame round save game system"
  [online]="replay game media system"
  [main.cpp]="app online media_sdl media game system"
)
# Who may include SDL.
sdlAllowed=" media_sdl main.cpp "

# The part a file belongs to: its folder under src, or the name of a file
# that sits in src itself.
PartOf() {
  local rel="${1#"$src"/}"
  echo "${rel%%/*}"
}

# An include line: its bracket and the header's name.
includeLine='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]*)'

failures=0
Fail() {
  echo "$1"
  failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
  part=$(PartOf "$file")
  shown="${src##*/}/${file#"$src"/}"
  if [ -z "${allowed[$part]+known}" ]; then
    Fail "$shown: $part is no part of the game's layers; give it its place in ${0##*/}"
    continue
  fi
  lineNo=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineNo=$((lineNo + 1))
    [[ "$line" =~ $includeLine ]] || continue
    bracket="${BASH_REMATCH[1]}"
    target="${BASH_REMATCH[2]}"
    where="$shown:$lineNo"
    if [[ "$target" == SDL* ]]; then
      [[ "$sdlAllowed" == *" $part "* ]] ||
        Fail "$where: $part may not include SDL ($target): only src/media_sdl and src/main.cpp see SDL"
      continue
    fi
    if [[ "$target" == *..* ]]; then
      Fail "$where: include \"$target\" climbs out of its folder; name the header by its folder"
      continue
    fi
    if [[ "$target" != */* ]]; then
      # A header of the same folder, or a system header.
      continue
    fi
    folder="${target%%/*}"
    if [ "$bracket" = "<" ] && [ ! -d "$src/$folder" ]; then
      continue  # a system or library header
    fi
    [ "$folder" = "$part" ] && continue
    if [ ! -d "$src/$folder" ]; then
      Fail "$where: include \"$target\": there is no folder src/$folder"
      continue
    fi
    [[ " ${allowed[$part]} " == *" $folder "* ]] ||
      Fail "$where: $part may not include $folder (\"$target\"); $part may include: ${allowed[$part]:-nothing else}"
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)

if ((failures)); then
  echo "check_layers: $failures problem(s) with the layers"
  exit 1
fi
echo "check_layers: every include keeps to its layer"
