# Sourced by the scripts that build libraries from Debian's source packages
# (scripts/windows_libraries.sh, scripts/web_libraries.sh). They define Say,
# Fail and $sudo (scripts/packages.bash) before.

# SourceVersions PACKAGE...: prints "name_version" of the .dsc apt would
# fetch for each source package.
SourceVersions() {
  apt-get source --print-uris "$@" 2>/dev/null |
    sed -n "s/^'[^']*' \([^ ]*\)\.dsc .*/\1/p"
}

HaveDebSrc() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -Eiq '^[[:space:]]*Types:.*[[:space:]]deb-src([[:space:]]|$)' "$f" && return 0
  done
  return 1
}

# Adds deb-src entries for the Debian archives among the deb ones (only
# Debian's: the other repositories a machine may have carry no sources).
AddDebSrc() {
  local f tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in */hatakebuster-deb-src.sources) continue ;; esac
    # One stanza per paragraph; copy those of Types deb on a Debian URI,
    # with Types deb-src.
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; uris = ""; enabled = 1; out = ""
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^[ \t]*#/) continue
          low = tolower(line)
          if (low ~ /^types:/) { types = line; out = out "Types: deb-src\n"; continue }
          if (low ~ /^uris:/) uris = line
          if (low ~ /^enabled:[ \t]*no/) enabled = 0
          out = out line "\n"
        }
        if (enabled && types ~ /[: \t]deb([ \t]|$)/ && uris ~ /debian/) printf "%s\n", out
      }' "$f" >>"$tmp"
  done
  if [ -s "$tmp" ]; then
    Say "adding deb-src entries: /etc/apt/sources.list.d/hatakebuster-deb-src.sources"
    $sudo install -m 644 "$tmp" /etc/apt/sources.list.d/hatakebuster-deb-src.sources
  fi
  : >"$tmp"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    case "$f" in */hatakebuster-deb-src.list) continue ;; esac
    sed -n -E '/^[[:space:]]*deb[[:space:]].*debian/ s/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$tmp"
  done
  if [ -s "$tmp" ]; then
    Say "adding deb-src entries: /etc/apt/sources.list.d/hatakebuster-deb-src.list"
    $sudo install -m 644 "$tmp" /etc/apt/sources.list.d/hatakebuster-deb-src.list
  fi
  rm -f "$tmp"
}

# FetchSourceVersions PACKAGE...: fills the associative array "version"
# (declared by the caller) with the version of each source package that apt
# would fetch, adding deb-src entries first when apt knows no sources.
FetchSourceVersions() {
  local dscs name p
  mapfile -t dscs < <(SourceVersions "$@")
  if ((${#dscs[@]} != $#)); then
    HaveDebSrc || AddDebSrc
    HaveDebSrc || Fail "found no Debian archive in /etc/apt to derive deb-src entries from"
    Say "updating apt's package lists for the source packages"
    Apt update -qq
    mapfile -t dscs < <(SourceVersions "$@")
  fi
  ((${#dscs[@]} == $#)) ||
    Fail "apt-get source --print-uris $* does not find them all (got: ${dscs[*]:-nothing})"
  for name in "${dscs[@]}"; do
    version[${name%%_*}]=${name#*_}
  done
  for p in "$@"; do
    [ -n "${version[$p]:-}" ] || Fail "no version found for the source package $p"
  done
}
