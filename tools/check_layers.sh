#!/usr/bin/env bash
# Checks the layers of the game's source: every #include of one of our own
# headers ("folder/name.h") must come from a folder that may use that folder,
# and SDL's headers are seen only by the SDL backend and the entry point.
# Prints every include that breaks the rules as file:line and fails if there
# is one.
#
# Given the link graph a build wrote (layer_links.txt, cmake/layer_links.cmake)
# it also checks that each folder's library links exactly the libraries of
# the folders it includes (PUBLIC where a header includes them, PRIVATE where
# only its sources do), that no target links a layer its folder may not
# include, and that only the SDL backend and the entry point link SDL.
#
#   tools/check_layers.sh [source folder] [--links layer_links.txt]
#   (default: src beside tools/)
set -u
src=""
links=""
while (($#)); do
  case "$1" in
    --links)
      links="${2:?--links needs a file}"
      shift 2
      ;;
    *)
      src="$1"
      shift
      ;;
  esac
done
src="${src:-$(cd "$(dirname "$0")/.." && pwd)/src}"
if [ ! -d "$src" ]; then
  echo "check_layers: no folder $src" >&2
  exit 2
fi
if [ -n "$links" ] && [ ! -f "$links" ]; then
  echo "check_layers: no link graph $links (written by configuring the build)" >&2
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
# The folders each part includes: from any of its files, and from its headers.
declare -A includes=() headerIncludes=()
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
  isHeader=0
  case "$file" in *.h | *.hpp | *.inc) isHeader=1 ;; esac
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
    if [[ " ${allowed[$part]} " != *" $folder "* ]]; then
      Fail "$where: $part may not include $folder (\"$target\"); $part may include: ${allowed[$part]:-nothing else}"
      continue
    fi
    [[ "${includes[$part]:-}" == *" $folder "* ]] || includes[$part]+=" $folder "
    if ((isHeader)) && [[ "${headerIncludes[$part]:-}" != *" $folder "* ]]; then
      headerIncludes[$part]+=" $folder "
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)

# The link graph against the include graph.
CheckLinks() {
  local kind name part type scope library shownLinks=${links##*/}
  declare -A partOf=() libraryOf=() linked=()
  local -a linkLines=()
  while read -r kind name part type; do
    case "$kind" in
      target)
        partOf[$name]=$part
        if [ "$type" = STATIC_LIBRARY ]; then
          if [ -n "${libraryOf[$part]+known}" ]; then
            Fail "$shownLinks: $part makes two libraries (${libraryOf[$part]}, $name); one library per layer"
          else
            libraryOf[$part]=$name
          fi
        fi
        ;;
      link) linkLines+=("$name $part $type") ;;
    esac
  done <"$links"

  for line in "${linkLines[@]}"; do
    read -r name scope library <<<"$line"
    part=${partOf[$name]}
    if [ -z "${allowed[$part]+known}" ]; then
      Fail "$shownLinks: $name: $part is no part of the game's layers; give it its place in ${0##*/}"
      continue
    fi
    if [[ "$library" == *SDL2* ]]; then
      [[ "$sdlAllowed" == *" $part "* ]] ||
        Fail "$shownLinks: $name links SDL ($library): only src/media_sdl and the programs of src/main.cpp do"
      continue
    fi
    [ -n "${partOf[$library]+known}" ] || continue # not one of ours
    local other=${partOf[$library]}
    [ "$other" = "$part" ] && continue
    if [[ " ${allowed[$part]} " != *" $other "* ]]; then
      Fail "$shownLinks: $name links $library, but $part may not include $other; $part may include: ${allowed[$part]:-nothing else}"
      continue
    fi
    # The rest holds a folder's own library to what its files include.
    [ "$name" = "${libraryOf[$part]:-}" ] || continue
    linked[$part]+=" $other "
    if [[ "${includes[$part]:-}" != *" $other "* ]]; then
      Fail "$shownLinks: $name links $library, but no file of src/$part includes $other: drop the link"
    elif [[ "${headerIncludes[$part]:-}" == *" $other "* ]]; then
      [ "$scope" = PUBLIC ] ||
        Fail "$shownLinks: $name links $library $scope, but a header of src/$part includes $other: link it PUBLIC"
    else
      [ "$scope" = PRIVATE ] ||
        Fail "$shownLinks: $name links $library $scope, but only the sources of src/$part include $other: link it PRIVATE"
    fi
  done

  for part in $(printf '%s\n' "${!libraryOf[@]}" | sort); do
    for other in ${includes[$part]:-}; do
      [ -n "${libraryOf[$other]+known}" ] || continue # not built here
      [[ "${linked[$part]:-}" == *" $other "* ]] ||
        Fail "$shownLinks: ${libraryOf[$part]} does not link ${libraryOf[$other]}, though src/$part includes $other"
    done
  done
}
if [ -n "$links" ]; then
  CheckLinks
fi

if ((failures)); then
  echo "check_layers: $failures problem(s) with the layers"
  exit 1
fi
if [ -n "$links" ]; then
  echo "check_layers: every include keeps to its layer, and every library links the layers it includes"
else
  echo "check_layers: every include keeps to its layer"
fi
