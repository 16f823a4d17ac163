#!/usr/bin/env bash
# Builds the Debian packages of the game and of its score server (debian/)
# offline and checks them: lintian on both .debs and the .changes, the
# desktop entry and the AppStream metadata. Usage: scripts/package.sh
# Writes build/package/hatakebuster_VERSION_ARCH.deb and
# hatakebuster-server_VERSION_ARCH.deb (and their .changes);
# the sources are copied to build/package/src first, so that
# dpkg-buildpackage writes nothing beside the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=packages.bash
source scripts/packages.bash
InstallMissing dpkg-dev debhelper fakeroot lintian appstream desktop-file-utils
if ! dpkg-checkbuilddeps 2>/dev/null; then
  Apt update -qq
  Apt build-dep -y -qq --no-install-recommends ./
fi

out="$root/build/package"
rm -rf "$out"
mkdir -p "$out/src"
# The files git knows or would add (not build/ and what .gitignore leaves out).
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
  done | tar -c --null -T - | tar -x -C "$out/src"

desktop-file-validate dist/*.desktop
appstreamcli validate --no-net --strict dist/*.metainfo.xml

cd "$out/src"
dpkg-buildpackage -us -uc -b -j"$(nproc)"
cd "$out"
lintian --fail-on error,warning --info hatakebuster_*.changes hatakebuster_*.deb \
  hatakebuster-server_*.deb
ls "$out"/*.deb
