#!/usr/bin/env bash
# The documented nginx configuration (tools/server/nginx.conf) in front of a
# live score server, run by this user on a free loopback port with a
# certificate of its own: requests pass with the client's address, nginx
# refuses large bodies and headers, slow and greedy clients, and the
# server's security headers arrive (tests/server_runs/nginx_front.py).
#
#   nginx_front.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/packages.bash
source "$here/../../scripts/packages.bash"
# Debian's nginx starts the system's nginx on port 80 once installed, where
# services may start: not on a test machine. A policy-rc.d that says no
# stops that for the time of the install (if there is none already).
if [ -n "$(Missing nginx-light openssl)" ]; then
  policy=
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
  InstallMissing nginx-light openssl || { [ -z "$policy" ] || $sudo rm -f "$policy"; exit 1; }
  [ -z "$policy" ] || $sudo rm -f "$policy"
fi
export PATH=$PATH:/usr/sbin
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
StartServer server --db "$work/scores.sqlite" --rate 0
python3 "$here/nginx_front.py" "$here/../../tools/server/nginx.conf" "${url##*:}" "$work/server.log" "$work" ||
  { echo "nginx_front: FAILED"; tail -n 5 "$work"/front/error.log; exit 1; }
echo "nginx_front: the documented nginx in front of the server keeps its limits"
