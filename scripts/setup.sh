#!/usr/bin/env bash
# Installs what the game needs from Debian's archive (only what is missing)
# and builds it. Usage: scripts/setup.sh [preset...]   (default: default)
# The preset "play" builds only the game and its pictures and sounds, and
# installs only what they need; the tests and benchmarks come with the others.
# The build uses every core, or CMAKE_BUILD_PARALLEL_LEVEL jobs where that is set.
# The word "fuzz" among the presets installs clang and builds the fuzz
# targets of tools/fuzz in build/fuzz (scripts/fuzz.sh runs them).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libfontconfig-dev libvorbis-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  nlohmann-json3-dev  # the online protocol's JSON, in every build
  libcurl4-openssl-dev  # online play (--online): without it the game plays offline only
)
# The tests' and benchmarks' own.
testPackages=(libgtest-dev xvfb xdotool xfonts-base x11-utils python3 openbox)
optional=()

presets=("$@")
((${#presets[@]})) || presets=(default)
fuzz=0
onlyPlay=1
for preset in "${presets[@]}"; do
  [ "$preset" = fuzz ] && fuzz=1
  [ "$preset" = play ] || onlyPlay=0
done
if ((!onlyPlay)); then
  packages+=("${testPackages[@]}")
  # Only the benchmarks in tools/bench use it; without it they are not built.
  optional+=(libbenchmark-dev)
fi
# libFuzzer comes with Debian's clang and its runtime libraries.
((fuzz)) && packages+=(clang libclang-rt-dev nlohmann-json3-dev libicu-dev)

# shellcheck source=packages.bash
source scripts/packages.bash
mapfile -t missing < <(Missing "${packages[@]}")
mapfile -t missingOptional < <(Missing "${optional[@]}")
if ((${#missing[@]} + ${#missingOptional[@]})); then
  Apt update -qq
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    Apt install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if ((${#missingOptional[@]})); then
    echo "Installing (optional): ${missingOptional[*]}"
    Apt install -y -qq --no-install-recommends \
      "${missingOptional[@]}" || echo "Not installed: ${missingOptional[*]} (the benchmarks are not built)"
  fi
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
for preset in "${presets[@]}"; do
  if [ "$preset" = fuzz ]; then
    cmake -S tools/fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build/fuzz -j "$jobs"
    continue
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
