#!/usr/bin/env bash
# Builds the Windows version of the game on this Debian machine and packs it
# as build/windows/hatakebuster-windows-x86_64.zip:
#
#   hatakebuster/hatakebuster.exe   the game (no console window; the tomato icon)
#   hatakebuster/hatakebuster-console.exe
#                                   the same game as a console program, whose
#                                   help, stats and messages a command prompt
#                                   shows
#   hatakebuster/*.dll              SDL2 and its companions, cross-built from
#                                   Debian's sources by cmake/libraries
#   hatakebuster/graph, sound, icons  the pictures and sounds, made by this
#                                   machine's own build, so every system gets
#                                   the very same files
#   hatakebuster/fonts              the IPA Gothic and Mincho fonts and their licence
#   hatakebuster/licenses           the libraries' copyright files
#   hatakebuster/README.txt
#
# Usage: scripts/windows.sh [--tests | --libraries]
#   --tests      also builds the unit tests, which scripts/test-windows.sh
#                runs under Wine
#   --libraries  only the libraries, into their cache; prints their prefix
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tests=OFF
onlyLibraries=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=ON ;;
    --libraries) onlyLibraries=1 ;;
    *)
      echo "usage: scripts/windows.sh [--tests | --libraries]" >&2
      exit 2
      ;;
  esac
done

# MinGW-w64 and the libraries, cross-built once into a cache.
# shellcheck source=packages.bash
source "$root/scripts/packages.bash"
prefix=$(CrossLibraries windows g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  mingw-w64-x86-64-dev)
if ((onlyLibraries)); then
  echo "$prefix"
  exit 0
fi

# The native build: its generator makes the pictures and sounds (and the
# icon the program carries), and it installs the IPA fonts.
"$root/scripts/setup.sh" default
host="$root/build/default"
InstallMissing zip

build="$root/build/windows"
# (The preset takes the pictures and sounds from build/default.)
cmake --preset windows -DHB_WINDOWS_PREFIX="$prefix" -DHB_TESTS="$tests" >/dev/null
cmake --build --preset windows -j "$(nproc)"
# Both programs play online: libcurl's TLS brings Windows' certificate store.
for program in hatakebuster hatakebuster-console; do
  imports=$(x86_64-w64-mingw32-objdump -p "$build/$program.exe")
  grep -q 'DLL Name: CRYPT32.dll' <<<"$imports" || {
    echo "windows.sh: $program.exe was built without online play (libcurl not found in $prefix)" >&2
    exit 1
  }
done

# The package, made afresh.
stage="$build/package/hatakebuster"
rm -rf "$build/package"
mkdir -p "$stage/fonts" "$stage/licenses" "$stage/icons"
for program in hatakebuster hatakebuster-console; do
  cp "$build/$program.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$program.exe"
done
cp -r "$host/graph" "$host/sound" "$stage/"
cp -r "$host/icons/64" "$stage/icons/"

# The DLLs the game needs, and the ones they need in turn, from the prefix
# or the MinGW runtime; Windows' own are left out.
dllSearch=("$prefix/bin" /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
Imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'
}
queue=("$stage/hatakebuster.exe" "$stage/hatakebuster-console.exe")
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    [ -e "$stage/$dll" ] && continue
    for dir in "${dllSearch[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/"
        queue+=("$stage/$dll")
        break
      fi
    done
  done < <(Imports "$file")
done

# The fonts every text is drawn with, whatever the machine has installed.
gothic=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
mincho=/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf
for font in "$gothic" "$mincho"; do
  [ -f "$font" ] || { echo "windows.sh: $font is missing (fonts-ipafont-gothic, fonts-ipafont-mincho)" >&2; exit 1; }
  cp "$font" "$stage/fonts/"
done
cp /usr/share/doc/fonts-ipafont-gothic/copyright "$stage/fonts/IPA_Font_License.txt"

# Every library's copyright, as Debian states it for the source packages the
# DLLs were built from (the same files come with the build machine's own
# SDL2 packages, which setup.sh installed).
for package in libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libfreetype6; do
  cp "/usr/share/doc/$package/copyright" "$stage/licenses/$package.txt"
done
cp "$prefix/share/doc/curl/copyright" "$stage/licenses/curl.txt"

cat >"$stage/README.txt" <<'EOF'
ハタケバスター for Windows
=========================

Start hatakebuster.exe. The game asks whether to play full screen.

The best scores are kept in the file 破壊録 and the options in the file
system, in the folder the game is started from: the folder of
hatakebuster.exe when it is double-clicked. Copy the whole folder somewhere
you may write to (not "Program Files") before playing.

Controls: arrow keys to move, Z to fire and choose, X to leave the options,
Space to pause, Esc to quit at once, left Ctrl + 2 to double the window.
A game pad works too: stick or d-pad, the south face button to fire, the
east one to leave the options, Start to pause.

For engineers: hatakebuster-console.exe is the same game as a console
program. In a command prompt, hatakebuster-console --help lists the options
for recording and replaying games, frame for frame; --stats, --verify and
every message show there too. (hatakebuster.exe has no console: in a command
prompt it shows none of them unless they are sent to a file, as with
hatakebuster.exe --help > help.txt.)

Online score table: hatakebuster.exe --online https://SERVER --name NAME
plays for the table of that server (plain http only to this machine). The
first game registers NAME and keeps its key in the file online-token beside
the saved files, which only you may open: keep it to go on playing under
that name. Each round's run is sent in the background and the results
screen shows what the server made of it. If the server cannot be reached,
the game plays offline.

The fonts are the IPA fonts (fonts/IPA_Font_License.txt). SDL2 and its
companion libraries are under the zlib licence, FreeType under the FreeType
licence, libcurl under the curl licence (licenses/).
EOF
# Windows line ends and a byte-order mark for the one file a player reads in
# Notepad.
sed -i -e 's/$/\r/' -e '1s/^/\xEF\xBB\xBF/' "$stage/README.txt"

# The zip: files in a fixed order and with fixed times, so that the same
# sources give the same archive.
zipFile="$build/hatakebuster-windows-x86_64.zip"
rm -f "$zipFile"
find "$stage" -exec touch -h -d '2000-01-01 00:00:00 UTC' {} +
(cd "$build/package" && find hatakebuster -type f | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zipFile")
echo "Built $zipFile ($(du -h "$zipFile" | cut -f1))"
