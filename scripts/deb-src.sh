#!/usr/bin/env bash
# The one set-up step the cross builds need beyond packages: lets apt fetch
# Debian's source packages, which the Windows and web libraries are built
# from (cmake/libraries). Where apt knows no deb-src entry, adds one beside
# each deb entry of a Debian archive (only Debian's: other repositories a
# machine may have carry no sources), in
# /etc/apt/sources.list.d/hatakebuster-deb-src.{sources,list}; then updates
# apt's lists if it has not read those of the source packages yet. Changes
# nothing where both are there.
#
# Usage: scripts/deb-src.sh   (scripts/windows.sh, scripts/web.sh and CI run it)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=packages.bash
source scripts/packages.bash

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

# SourceListsRead: apt has read the lists of every deb-src entry.
SourceListsRead() {
  local files file
  # shellcheck disable=SC2016 # apt's own field names
  files=$(apt-get indextargets --format '$(FILENAME)' 'Created-By: Sources' 2>/dev/null)
  [ -n "$files" ] || return 1
  while IFS= read -r file; do
    compgen -G "$file*" >/dev/null || return 1
  done <<<"$files"
}

AddDebSrc() {
  local f tmp
  tmp=$(mktemp)
  # deb822 files: one stanza per paragraph; those of Types deb on a Debian
  # URI are copied with Types deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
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
    echo "deb-src.sh: adding /etc/apt/sources.list.d/hatakebuster-deb-src.sources" >&2
    $sudo install -m 644 "$tmp" /etc/apt/sources.list.d/hatakebuster-deb-src.sources
  fi
  # One-line files.
  : >"$tmp"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E '/^[[:space:]]*deb[[:space:]].*debian/ s/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$tmp"
  done
  if [ -s "$tmp" ]; then
    echo "deb-src.sh: adding /etc/apt/sources.list.d/hatakebuster-deb-src.list" >&2
    $sudo install -m 644 "$tmp" /etc/apt/sources.list.d/hatakebuster-deb-src.list
  fi
  rm -f "$tmp"
}

HaveDebSrc && SourceListsRead && exit 0
HaveDebSrc || AddDebSrc
HaveDebSrc || {
  echo "deb-src.sh: error: found no Debian archive in /etc/apt to derive deb-src entries from" >&2
  exit 1
}
echo "deb-src.sh: updating apt's package lists for the source packages" >&2
Apt update -qq
