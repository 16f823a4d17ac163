#!/usr/bin/env bash
# Builds the web version of the game in build/web/. The page's files, and
# only they, are in build/web/page/, the folder to serve: index.html and the
# other files of web/ that the page loads (online_page.js, ...), the game
# (hatakebuster.js, .wasm) and its data (hatakebuster.data: the pictures and
# sounds this machine's generator made, and the IPA fonts cut down to the
# characters the game writes), and beside every file that compresses a
# gzipped twin, NAME.gz, that a server sends to a browser that accepts gzip.
# Outside the page: hatakebuster-node.js, the same game for Node, and with
# --tests the rules' unit tests for Node.
#
# Usage: scripts/web.sh [--tests | --libraries]
#   --tests      also builds the unit tests, which scripts/test-web.sh runs
#   --libraries  only the libraries, into their cache; prints their prefix
# Serve it locally with: cd build/web/page && python3 -m http.server --bind 127.0.0.1
# (or hatakebuster-server --web-root build/web/page, which sends the .gz files)
# CMAKE_BUILD_PARALLEL_LEVEL, if set, is how many jobs build at once.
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
      echo "usage: scripts/web.sh [--tests | --libraries]" >&2
      exit 2
      ;;
  esac
done

# Emscripten and the libraries, built once into a cache (Emscripten's own
# "ports" of them would download them).
# shellcheck source=packages.bash
source "$root/scripts/packages.bash"
prefix=$(CrossLibraries web emscripten nodejs patch)
if ((onlyLibraries)); then
  echo "$prefix"
  exit 0
fi

# The pictures and sounds come from the native generator, so that they are
# the same files on every system: a native build of its own with the tests
# off, of the generator alone (and, for the tests, of the Linux game that
# they compare the page's with).
InstallMissing g++ cmake pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev \
  libsdl2-mixer-dev libfontconfig-dev libvorbis-dev nlohmann-json3-dev
host="$root/build/web-host"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset play -B "$host" -DHB_SERVER=OFF >/dev/null
hostTargets=(assets)
[ "$tests" = ON ] && hostTargets+=(hatakebuster)
cmake --build "$host" -j "$jobs" --target "${hostTargets[@]}"

InstallMissing python3-fonttools fonts-ipafont-gothic fonts-ipafont-mincho
export NODE_PATH=/usr/share/nodejs

# The fonts cut to the characters of the game's texts (every character of
# its sources, printable ASCII and its full-width forms): a few hundred
# glyphs of the IPA fonts' thousands, with their hinting, so that FreeType
# draws the same pixels from them.
fonts="$root/build/web-fonts"
mkdir -p "$fonts"
chars="$fonts/characters.txt"
{
  find src -name '*.cpp' -o -name '*.h' | LC_ALL=C sort | xargs cat
  python3 -c 'print("".join(map(chr, list(range(0x20, 0x7f)) + list(range(0xff01, 0xff5f)) + [0x3000])))'
} | python3 -c 'import sys; print("".join(sorted(set(sys.stdin.read()) - set("\n\r\t"))))' >"$chars.new"
for pair in ipag:/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ipam:/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf; do
  name=${pair%%:*}
  source_font=${pair#*:}
  [ -f "$source_font" ] || { echo "web.sh: $source_font is missing" >&2; exit 1; }
  if [ ! -f "$fonts/$name.ttf" ] || ! cmp -s "$chars" "$chars.new" || [ "$source_font" -nt "$fonts/$name.ttf" ]; then
    /usr/bin/python3 -m fontTools.subset "$source_font" --text-file="$chars.new" --output-file="$fonts/$name.ttf.tmp" \
      --layout-features='*' --legacy-kern --notdef-glyph --notdef-outline --name-IDs='*' \
      --name-languages='*' --glyph-names --no-prune-unicode-ranges
    mv "$fonts/$name.ttf.tmp" "$fonts/$name.ttf"
  fi
done
mv "$chars.new" "$chars"

cmake --preset web -DHB_WEB_PREFIX="$prefix" -DHB_HOST_ASSETS="$host" -DHB_WEB_FONTS="$fonts" \
  -DHB_TESTS="$tests" >/dev/null
targets=(hatakebuster hatakebuster-node)
[ "$tests" = ON ] && targets=(all)
cmake --build --preset web -j "$jobs" --target "${targets[@]}"

# --- The installable page: its icons, and build.js for the loader and the
# service worker (web/loader.js, web/sw.js) -------------------------------
page="$root/build/web/page"
InstallMissing python3-pil
# The icons: the game's own, enlarged by whole multiples, pixel for pixel.
mkdir -p "$page/icons"
/usr/bin/python3 - "$host/icons/64/hatakebuster.png" "$page/icons" <<'PY'
import sys
from PIL import Image
icon = Image.open(sys.argv[1]).convert("RGBA")
for size in (192, 512):
    icon.resize((size, size), Image.NEAREST).save(f"{sys.argv[2]}/icon-{size}.png", optimize=True)
PY
# build.js: the files the page loads, their sizes, and a cache named after
# the hash of their contents, so that a new build is a new cache.
/usr/bin/python3 - "$page" <<'PY'
import hashlib, json, os, sys
page = sys.argv[1]
names = ["index.html", "build.js"] + sorted(
    name for name in os.listdir(page) + [folder + "/" + name for folder in ("icons", "sound")
                                         if os.path.isdir(os.path.join(page, folder))
                                         for name in os.listdir(os.path.join(page, folder))]
    if os.path.isfile(os.path.join(page, name)) and name not in ("index.html", "build.js", "sw.js")
    and not name.startswith("hatakebuster-node")
    and name.rsplit(".", 1)[-1] in ("html", "js", "wasm", "data", "ogg", "png", "css", "webmanifest"))
digest = hashlib.sha256()
sizes = {}
for name in names[2:] + ["index.html", "sw.js"]:
    with open(os.path.join(page, name), "rb") as f:
        data = f.read()
    digest.update(name.encode() + b"\0" + data)
    sizes[name] = len(data)
build = {"cache": "hatakebuster-" + digest.hexdigest()[:16], "files": names, "sizes": sizes}
text = "// Written by scripts/web.sh: this build's files (web/loader.js, web/sw.js).\n" \
       "var hbBuild = " + json.dumps(build, ensure_ascii=False, indent=1) + ";\n"
target = os.path.join(page, "build.js")
if not os.path.exists(target) or open(target, encoding="utf-8").read() != text:
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(target + ".tmp", target)
PY

# The gzipped twins, made again where the file is newer (gzip -n leaves out
# the name and time, so the same file always gives the same bytes); a file
# that gzip does not make smaller (the pictures) has none, and a twin whose
# file is gone goes too.
find "$page" -name '*.gz' -type f | while read -r packed; do
  [ -f "${packed%.gz}" ] || rm -f "$packed"
done
find "$page" -type f ! -name '*.gz' ! -name '*.png' | while read -r file; do
  [ "$file.gz" -nt "$file" ] && continue
  gzip -9 -n -c "$file" >"$file.gz.tmp"
  if (($(stat -c %s "$file.gz.tmp") < $(stat -c %s "$file"))); then
    mv "$file.gz.tmp" "$file.gz"
  else
    rm -f "$file.gz.tmp" "$file.gz"
  fi
done
echo "Built $page/ (index.html, hatakebuster.js, .wasm, .data, build.js, sw.js, and their .gz)"
