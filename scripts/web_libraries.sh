#!/usr/bin/env bash
# Builds the libraries of the game's web version with Debian's Emscripten,
# from Debian's own source packages, as static libraries: SDL2 (without
# threads), FreeType, SDL2_image (PNG through its bundled stb_image),
# SDL2_ttf, SDL2_mixer (Ogg Vorbis through its bundled stb_vorbis, and WAV)
# and GoogleTest. Emscripten's own "ports" of these would download them.
#
# Usage: scripts/web_libraries.sh
# The last line of stdout is the install prefix, alone; everything else goes
# to stderr. Use the prefix with cmake/emscripten.cmake (the "web" preset):
#   cmake --preset web -DHB_WEB_PREFIX="$(scripts/web_libraries.sh | tail -n 1)"
#
# The prefix lives in
#   ${HB_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hatakebuster-web}/<key>
# where <key> is a hash of the source package versions apt would fetch, of
# the Emscripten, clang, lld and googletest versions, and of this script,
# scripts/library_cache.bash, the toolchain file and the patches themselves,
# so that any change of recipe builds a new prefix. A prefix whose stamp is
# there is reused at once.
set -euo pipefail

cd "$(dirname "$0")/.."
toolchain=$(pwd)/cmake/emscripten.cmake
me=web_libraries.sh
cache_name=hatakebuster-web
cache_root=${HB_WEB_CACHE:-}
# shellcheck source=library_cache.bash
source "$(pwd)/scripts/library_cache.bash"
# Static libraries, as a page links them.
build_options=(-DBUILD_SHARED_LIBS=OFF)

# --- Tools -------------------------------------------------------------------
packages=(emscripten nodejs cmake make ninja-build dpkg-dev patch pkg-config googletest)
InstallMissing "${packages[@]}"
[ -f /usr/src/googletest/CMakeLists.txt ] || Fail "/usr/src/googletest is missing (package googletest)"
# emcc's optimiser needs acorn and friends from Debian's module folder.
export NODE_PATH=/usr/share/nodejs

# --- Source package versions -------------------------------------------------
sources=(libsdl2 freetype libsdl2-image libsdl2-ttf libsdl2-mixer)
declare -A version
FetchSourceVersions "${sources[@]}"

# SDL2's patches, applied in this order:
# - pixel-alpha: the blend of a picture with its own alpha. x86 builds
#   (Linux's and Windows') use an MMX version that rounds otherwise than the
#   plain C one; the web build gets the same arithmetic, so that text edges,
#   the blended parts of the picture, come out the same.
# - fill: the fills (the clear and every filled rectangle of the renderer)
#   store one pixel at a time without SSE; in wasm they store four with its
#   128-bit instructions, which the page needs anyway.
# - fade: a fade (a picture drawn with a modulated alpha, or a rectangle
#   filled with a colour's alpha) blends one channel at a time without SSE;
#   in wasm, four pixels at a time, with the same results to the bit
#   (fade_check, run below).
patches=(scripts/patches/sdl2-web-pixel-alpha.patch scripts/patches/sdl2-web-fill.patch
  scripts/patches/sdl2-web-fade.patch)
fade_check=scripts/patches/sdl2-web-fade-check.c
recipe=$(cat "$0" scripts/library_cache.bash "$toolchain" "${patches[@]}" "$fade_check" |
  sha256sum | cut -c1-12)
manifest=$(
  echo "recipe $recipe"
  for p in "${sources[@]}"; do echo "$p ${version[$p]}"; done
  for p in emscripten clang-14 lld-14 binaryen googletest; do
    echo "$p $(installed "$p" 2>/dev/null || echo none)"
  done
)
OpenCache "$(printf '%s\n' "$manifest" | sha256sum | cut -c1-16)" "$manifest"

# --- Sources -----------------------------------------------------------------
ExtractSources "${sources[@]}"

for p in "${patches[@]}"; do
  Logged "$dir/logs/sources.log" patch -d "$work/libsdl2" -p1 -i "$(pwd)/$p"
done

# SDL2_image's CMake package looks for libpng whenever PNG is on, even with
# the stb_image backend, where nothing uses it. Look for it only without stb.
config_in=$work/libsdl2-image/SDL2_imageConfig.cmake.in
sed -i 's/^if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED /if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED /' "$config_in"
grep -q 'SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB' "$config_in" ||
  Fail "SDL2_imageConfig.cmake.in has changed; check its libpng lookup"

# a. SDL2, static, without threads (a page has none unless it is served with
# cross-origin isolation). The Emscripten audio and video backends, and the
# disk and dummy ones for the tests.
Build SDL2 "$work/libsdl2" "${version[libsdl2]}" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
  -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_INSTALL_TESTS=OFF -DSDL_CCACHE=OFF \
  -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON -DSDL_DUMMYVIDEO=ON -DSDL_OFFSCREEN=OFF

# The fade's blends against the plain C ones, for every alpha.
Logged "$dir/logs/SDL2.log" emcc -O2 -I"$prefix/include/SDL2" -I"$work/libsdl2/include" \
  -I"$work/libsdl2/src/video" "$fade_check" "$prefix/lib/libSDL2.a" -o "$work/fade-check.js"
Logged "$dir/logs/SDL2.log" node --no-experimental-fetch "$work/fade-check.js"
Say "$(tail -n 1 "$dir/logs/SDL2.log")"

# b. FreeType, none of its optional dependencies.
Build freetype "$work/freetype" "${version[freetype]}" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# c. SDL2_image: PNG through the bundled stb_image, PNG saving through the
# bundled miniz (screenshots), BMP; no other format.
Build SDL2_image "$work/libsdl2-image" "${version[libsdl2-image]}" \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_BMP=ON \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF

# d. SDL2_ttf on the FreeType above; no HarfBuzz, nothing vendored.
Build SDL2_ttf "$work/libsdl2-ttf" "${version[libsdl2-ttf]}" \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

# e. SDL2_mixer: Ogg Vorbis through the bundled stb_vorbis, and WAV.
Build SDL2_mixer "$work/libsdl2-mixer" "${version[libsdl2-mixer]}" \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_CMD=OFF

# f. GoogleTest with gtest_main, without threads.
Build googletest /usr/src/googletest "$(installed googletest)" \
  -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON

# The .pc files name the prefix relative to themselves, so that the prefix
# can be moved (e.g. a CI cache restored to another home).
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  sed -i "s|$prefix|\${pcfiledir}/../..|g" "$pc"
done

CloseCache
