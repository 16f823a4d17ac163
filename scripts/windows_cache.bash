# Sourced first by the scripts that cross-build the Windows libraries
# (scripts/windows_libraries.sh, scripts/windows_curl.sh), with $me set: the
# MinGW-w64 toolchain and the cache ~/.cache/hatakebuster-windows (or
# $HB_WINDOWS_CACHE) of scripts/library_cache.bash, installed stripped.

toolchain=$(pwd)/cmake/mingw-w64-x86_64.cmake
cache_name=hatakebuster-windows
cache_root=${HB_WINDOWS_CACHE:-}
# shellcheck source=library_cache.bash
source "$(pwd)/scripts/library_cache.bash"
install_options=(--strip)
