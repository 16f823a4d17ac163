# Sourced first by the scripts that cross-build libraries from Debian's
# source packages into a cache (scripts/windows_libraries.sh,
# scripts/windows_curl.sh, scripts/web_libraries.sh), from the repository's
# top folder, with these set:
#   me          the script's name, for its messages
#   toolchain   the CMake toolchain file the libraries are built with
#   cache_name  the cache's folder: hatakebuster-windows, hatakebuster-web
#   cache_root  where that folder is when the user says so (HB_WINDOWS_CACHE,
#               HB_WEB_CACHE), else empty
# Only the prefix goes to the real stdout (fd 3); everything else goes to
# stderr.
#
# Each library set lives in
#   ${cache_root:-${XDG_CACHE_HOME:-$HOME/.cache}/$cache_name}/<key>
# where <key> is made by the script from a manifest (the versions of
# everything that goes into the build, and its recipe). A prefix whose stamp
# is there is reused at once; anything else is built again from scratch.

exec 3>&1 1>&2

Say() { echo "$me: $*"; }
Fail() {
  echo "$me: error: $*"
  exit 1
}
trap 'echo "$me: error: command failed (line $LINENO): $BASH_COMMAND"' ERR

[ -f "$toolchain" ] || Fail "no toolchain file at $toolchain"

# shellcheck source=packages.bash
source "$(pwd)/scripts/packages.bash"
# shellcheck source=debian_sources.bash
source "$(pwd)/scripts/debian_sources.bash"

# installed PACKAGE: the version of an installed package.
installed() { dpkg-query -W -f='${Version}' "$1"; }

PrintPrefix() {
  echo "$prefix" >&3
  exit 0
}

# OpenCache KEY MANIFEST: sets $dir, $prefix, $stamp and the logs of the
# library set KEY. When it is built, prints the prefix and exits; else takes
# the set's lock (one build at a time per key; the one that waited finds the
# stamp), empties the set, and makes $work, a scratch folder removed at exit.
OpenCache() {
  local key=$1 cache
  manifest=$2
  cache=${cache_root:-${XDG_CACHE_HOME:-$HOME/.cache}/$cache_name}
  mkdir -p "$cache"
  cache=$(cd "$cache" && pwd)
  dir=$cache/$key
  prefix=$dir/prefix
  stamp=$dir/complete
  if [ -f "$stamp" ] && [ -d "$prefix" ]; then
    Say "reusing $prefix"
    PrintPrefix
  fi
  exec 9>"$cache/$key.lock"
  flock 9
  if [ -f "$stamp" ] && [ -d "$prefix" ]; then
    Say "reusing $prefix (built meanwhile)"
    PrintPrefix
  fi
  Say "building into $prefix"
  printf '%s\n' "$manifest" | sed 's/^/  /'
  rm -rf "$dir/prefix" "$dir/logs" "$stamp"
  mkdir -p "$prefix" "$dir/logs"
  work=$(mktemp -d "${TMPDIR:-/tmp}/$cache_name.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # apt downloads as the _apt user where it can; let it into the folder.
  chmod 755 "$work"
  mkdir -m 755 "$work/src"
  jobs=$(nproc)
  total_start=$SECONDS
}

# CloseCache: stamps the set as built, prints the prefix and exits.
CloseCache() {
  printf '%s\n' "$manifest" >"$dir/versions.txt"
  printf '%s\nbuilt %s\n' "$manifest" "$(date -u +%FT%TZ)" >"$stamp.tmp"
  mv "$stamp.tmp" "$stamp"
  Say "done in $((SECONDS - total_start))s: $prefix"
  PrintPrefix
}

# Logged LOG COMMAND...: runs the command with its output in LOG; on failure
# shows the log's end.
Logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "--- last lines of $log:"
    tail -n 40 "$log"
    Fail "$* failed (whole log: $log)"
  fi
}

# ExtractSources PACKAGE...: downloads the source packages of the versions
# in ${version[...]} and unpacks each, with Debian's patches, into $work/NAME.
ExtractSources() {
  local p dsc step_start=$SECONDS
  (cd "$work/src" && Logged "$dir/logs/sources.log" apt-get source --download-only "$@")
  for p in "$@"; do
    dsc=$work/src/${p}_${version[$p]}.dsc
    [ -f "$dsc" ] || Fail "apt-get source $p did not fetch $(basename "$dsc")"
    Logged "$dir/logs/sources.log" dpkg-source -x "$dsc" "$work/$p"
  done
  printf '%s: %-14s %s (%ds)\n' "$me" sources "downloaded and extracted" $((SECONDS - step_start))
}

# Build NAME SOURCE VERSION CMAKE-OPTION...: configures, builds and installs
# one CMake project into the prefix, with the options in ${build_options[@]}
# too and installed with ${install_options[@]}. Ninja where there is one: its
# try_compile() runs and builds take about half the time they take with make.
build_options=()
install_options=()
Build() {
  local name=$1 src=$2 ver=$3
  shift 3
  local log=$dir/logs/$name.log start=$SECONDS generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  Logged "$log" cmake "${generator[@]}" -S "$src" -B "$work/build/$name" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    "${build_options[@]}" "$@"
  Logged "$log" cmake --build "$work/build/$name" -j "$jobs"
  Logged "$log" cmake --install "$work/build/$name" "${install_options[@]}"
  printf '%s: %-14s %-22s built in %ds\n' "$me" "$name" "$ver" $((SECONDS - start))
}
