# Sourced by the scripts that install what they need from Debian's archive.

# The sudo to put before a command that needs root ("" when we are root).
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Apt ARGS...: apt-get, one at a time: the scripts that CI runs side by side
# (the Windows and the web libraries) take turns at apt instead of failing
# on its lock.
Apt() {
  $sudo flock /var/lib/apt/hatakebuster.lock env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

# Missing PACKAGE...: those of the packages that are not installed, a line each.
Missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# InstallMissing PACKAGE...: installs those that are missing with apt-get.
InstallMissing() {
  local missing
  mapfile -t missing < <(Missing "$@")
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}" >&2
  Apt update -qq
  Apt install -y -qq --no-install-recommends "${missing[@]}"
}

# InstallMissingUnstarted PACKAGE...: InstallMissing for packages whose
# install would start a system service (Debian's nginx on port 80): a
# policy-rc.d that says no, if there is none already, keeps it from starting
# for the time of the install.
InstallMissingUnstarted() {
  [ -n "$(Missing "$@")" ] || return 0
  local policy='' status=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
  InstallMissing "$@" || status=$?
  [ -z "$policy" ] || $sudo rm -f "$policy"
  return $status
}

# CrossLibraries windows|web PACKAGE...: prints the prefix of the libraries
# of that build (cmake/libraries), built into their cache first if need be,
# once the packages (its compilers) and Debian's sources (scripts/deb-src.sh)
# are there. Only the prefix goes to stdout.
CrossLibraries() {
  local target=$1 here
  shift
  here=$(dirname "${BASH_SOURCE[0]}")
  InstallMissing cmake ninja-build dpkg-dev pkg-config googletest "$@" >&2
  "$here/deb-src.sh" >&2
  cmake -DHB_TARGET="$target" -P "$here/../cmake/libraries/prefix.cmake"
}
