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
# Debian's nginx would start the system's nginx on port 80 once installed.
InstallMissingUnstarted nginx-light openssl
export PATH=$PATH:/usr/sbin
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
StartServer server --db "$work/scores.sqlite" --rate 0
python3 "$here/nginx_front.py" "$here/../../tools/server/nginx.conf" "${url##*:}" "$work/server.log" "$work" ||
  { echo "nginx_front: FAILED"; tail -n 5 "$work"/front/error.log; exit 1; }
echo "nginx_front: the documented nginx in front of the server keeps its limits"
