#!/usr/bin/env bash
# Cross-builds libcurl for the game's Windows x86_64 version with Debian's
# MinGW-w64, from Debian's own curl source package: a static library whose
# TLS is Windows' own (Schannel), for HTTP/1.1 and HTTPS only. No OpenSSL,
# zlib, libpsl, IDN, LDAP, SSH, brotli, zstd or nghttp2: the game needs none
# of them, and the zip then needs no DLL more than it had.
#
# Usage: scripts/windows_curl.sh
# The last line of stdout is the install prefix, alone; everything else goes
# to stderr. Give it to CMake beside the one of scripts/windows_libraries.sh:
#   -DCMAKE_PREFIX_PATH="$libraries;$curl"
# (find_package(CURL) then finds CURL::libcurl, which carries CURL_STATICLIB
# and the Windows libraries it needs).
#
# The prefix is cached apart from the other libraries (scripts/windows_cache.bash),
# under a key of its own: curl-r<recipe>-<hash of the curl source version and
# the MinGW versions>. Building it takes a few minutes.
set -euo pipefail

# Bump when an option or a step changes what gets built.
recipe=2

cd "$(dirname "$0")/.."
me=windows_curl.sh
# shellcheck source=windows_cache.bash
source "$(pwd)/scripts/windows_cache.bash"

InstallMissing g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
  cmake ninja-build dpkg-dev

declare -A version
FetchSourceVersions curl

manifest=$(
  echo "recipe $recipe"
  echo "curl ${version[curl]}"
  for p in g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64; do
    echo "$p $(installed "$p")"
  done
)
OpenCache "curl-r$recipe-$(printf '%s\n' "$manifest" | sha256sum | cut -c1-16)" "$manifest"

# Debian's patches are security fixes and changes to its own packaging
# (GnuTLS and NSS flavours, LDAP, tests); none of them touches Schannel or
# the CMake build.
ExtractSources curl

# Static, with Schannel; only the HTTP protocols; no optional library, each
# named so that a machine that happens to have one (libz-mingw-w64, say)
# builds the same library. No curl program, manual or tests.
Build curl "$work/curl" "${version[curl]}" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF \
  -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_WOLFSSL=OFF \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
  -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_NETRC=ON \
  -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_DOH=ON \
  -DPICKY_COMPILER=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none

# What the build made of it, for the log: Schannel, and nothing else to link.
features=$(sed -n 's/^supported_\(protocols\|features\)="\(.*\)"$/\1: \2;/p' \
  "$prefix/lib/pkgconfig/libcurl.pc" | tr '\n' ' ')
Say "$features"
grep -q '#define USE_SCHANNEL 1' "$work/build/curl/lib/curl_config.h" ||
  Fail "the library was built without Schannel"
[ -f "$prefix/lib/libcurl.a" ] || Fail "no static libcurl.a in $prefix/lib"

# Its copyright as Debian states it, for the zip's licences.
install -D -m 644 "$work/curl/debian/copyright" "$prefix/share/doc/curl/copyright"

CloseCache
