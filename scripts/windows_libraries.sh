#!/usr/bin/env bash
# Cross-builds the libraries of the game's Windows x86_64 version with
# Debian's MinGW-w64 (posix threads), from Debian's own source packages:
# SDL2 (DLL + SDL2main), FreeType (static, inside SDL2_ttf.dll), SDL2_image
# (PNG through its bundled stb_image), SDL2_ttf, SDL2_mixer (Ogg Vorbis
# through its bundled stb_vorbis, and WAV) and GoogleTest (static).
#
# Usage: scripts/windows_libraries.sh
# The last line of stdout is the install prefix, alone; everything else goes
# to stderr. Use the prefix with cmake/mingw-w64-x86_64.cmake:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH="$(scripts/windows_libraries.sh | tail -n 1)" ...
#
# The prefix lives in
#   ${HB_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hatakebuster-windows}/<key>
# where <key> is a hash of the source package versions apt would fetch, of
# the MinGW compiler, runtime and binutils versions, of googletest's version
# and of the recipe revision below. A prefix whose stamp is there is reused
# at once; anything else is built again from scratch.
set -euo pipefail

# Bump when an option, a step or cmake/mingw-w64-x86_64.cmake changes what
# gets built: the next run then builds a new prefix.
recipe=1

cd "$(dirname "$0")/.."
me=windows_libraries.sh
# shellcheck source=windows_cache.bash
source "$(pwd)/scripts/windows_cache.bash"

# --- Tools -------------------------------------------------------------------
# googletest is the package with /usr/src/googletest (libgtest-dev pulls it in).
packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  cmake make ninja-build dpkg-dev pkg-config googletest
)
InstallMissing "${packages[@]}"
[ -f /usr/src/googletest/CMakeLists.txt ] || Fail "/usr/src/googletest is missing (package googletest)"

# --- Source package versions -------------------------------------------------
sources=(libsdl2 freetype libsdl2-image libsdl2-ttf libsdl2-mixer)

# version[name]: the version of each source package apt would fetch.
declare -A version
FetchSourceVersions "${sources[@]}"

manifest=$(
  echo "recipe $recipe"
  for p in "${sources[@]}"; do echo "$p ${version[$p]}"; done
  for p in g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 googletest; do
    echo "$p $(installed "$p")"
  done
)
OpenCache "r$recipe-$(printf '%s\n' "$manifest" | sha256sum | cut -c1-16)" "$manifest"

# --- Sources -----------------------------------------------------------------
# dpkg-source applies Debian's patches; none of them gets in the way of the
# Windows build (the SDL2 ones touch sdl2-config and the tests, the
# SDL2_mixer one the Opus decoder we leave out, FreeType's are security fixes
# and the options Debian enables).
ExtractSources "${sources[@]}"

# SDL2_image 2.6.3's CMake package looks for libpng whenever PNG is on, even
# with the stb_image backend, where nothing uses it: find_package(SDL2_image)
# would fail for want of a Windows libpng. Look for it only without stb.
config_in=$work/libsdl2-image/SDL2_imageConfig.cmake.in
sed -i 's/^if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_VENDORED /if(SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB AND NOT SDL2IMAGE_VENDORED /' "$config_in"
grep -q 'SDL2IMAGE_PNG AND NOT SDL2IMAGE_BACKEND_STB' "$config_in" ||
  Fail "SDL2_imageConfig.cmake.in has changed; check its libpng lookup"

# a. SDL2 as SDL2.dll plus SDL2main. Only the shared library (no static copy,
# no SDL2_test, no tests) to halve the work; the Windows backends are SDL's
# defaults for Windows and are named here so that a change shows. The disk
# and dummy audio drivers and the dummy/offscreen video drivers stay for the
# game's tests, the virtual joystick for the input tests.
Build SDL2 "$work/libsdl2" "${version[libsdl2]}" \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL2_DISABLE_SDL2MAIN=OFF \
  -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_INSTALL_TESTS=OFF -DSDL_CCACHE=OFF \
  -DSDL_DIRECTX=ON -DSDL_WASAPI=ON -DSDL_RENDER_D3D=ON -DSDL_OPENGL=ON \
  -DSDL_XINPUT=ON -DSDL_HIDAPI=ON -DSDL_HIDAPI_JOYSTICK=ON -DSDL_VIRTUAL_JOYSTICK=ON \
  -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON -DSDL_DUMMYVIDEO=ON -DSDL_OFFSCREEN=ON

# b. FreeType, static, so that it ends up inside SDL2_ttf.dll; none of its
# optional dependencies (the game's fonts are plain TrueType/OpenType).
Build freetype "$work/freetype" "${version[freetype]}" \
  -DBUILD_SHARED_LIBS=OFF \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# c. SDL2_image: PNG through the bundled stb_image, PNG saving through the
# bundled miniz (screenshots), BMP; no other format, no libpng.
Build SDL2_image "$work/libsdl2-image" "${version[libsdl2-image]}" \
  -DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF \
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_BMP=ON \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF

# d. SDL2_ttf on the FreeType above; no HarfBuzz, nothing vendored.
Build SDL2_ttf "$work/libsdl2-ttf" "${version[libsdl2-ttf]}" \
  -DBUILD_SHARED_LIBS=ON -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF

# e. SDL2_mixer: Ogg Vorbis through the bundled stb_vorbis, and WAV.
Build SDL2_mixer "$work/libsdl2-mixer" "${version[libsdl2-mixer]}" \
  -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_CMD=OFF

# f. GoogleTest, static, with gtest_main (the tests use no gmock).
Build googletest /usr/src/googletest "$(installed googletest)" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
  -Dgtest_disable_pthreads=OFF

# The posix thread model's runtime: the test programs and the game (GCC's
# runtime linked statically, see the toolchain file) import it.
install -m 644 /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$prefix/bin/"

# The .pc files name the prefix relative to themselves, so that the prefix
# can be moved (e.g. a CI cache restored to another home).
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  sed -i "s|$prefix|\${pcfiledir}/../..|g" "$pc"
done

# Nothing may need GCC's runtime DLLs, which we do not ship.
for dll in "$prefix"/bin/*.dll; do
  imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
  Say "$(basename "$dll") imports: $imports"
  case " $imports" in
    *" libgcc_s_"* | *" libstdc++-"*) Fail "$(basename "$dll") needs GCC's runtime DLLs" ;;
  esac
done

CloseCache
