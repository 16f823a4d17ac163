# Sourced by the scripts that install what they need from Debian's archive.

# The sudo to put before a command that needs root ("" when we are root).
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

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
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
