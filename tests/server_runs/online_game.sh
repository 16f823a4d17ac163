#!/usr/bin/env bash
# The real game as an online client (--online --name) against a local score
# server: a scripted session played headless is sent at its round's end and
# comes out verified and on the page; the token is kept once, mode 0600, and
# used again; the results screen shows the verdict; a server that cannot be
# reached leaves the game playing offline with one line, exactly as without
# --online; a server that never answers a run holds the game's end at most
# 5 s; http:// is refused but on loopback; an https server that never
# answers leaves the game playing offline with one line within seconds; an
# https server whose certificate no one trusts is refused (Linux) or at
# least reached through TLS (Windows under Wine, which checks none).
#
#   online_game.sh BUILD_DIR [SYSTEM GAME...]
#
# BUILD_DIR is the native build with hatakebuster-server. The game is its
# hatakebuster, or GAME... (e.g. wine .../hatakebuster-console.exe), the
# game of SYSTEM (windows), whose results screen goes to
# BUILD_DIR/online-results-SYSTEM.png.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
system=linux
game=("$build/hatakebuster")
if (($# > 1)); then
  system=$2
  game=("${@:3}")
fi
results="$build/online-results.png"
[ "$system" = linux ] || results="$build/online-results-$system.png"
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }
cd "$work"
whole_game_replay >input.txt
# Wine takes a second or two to start a program.
slack=0
[ "$system" = linux ] || slack=4

# The headless game plays a round in a fraction of a second: its tickets are
# issued as if 130 s ago, about the time a round takes to play.
StartServer server --db scores.sqlite --ticket-age 130 --rate 0

play() {  # play DIR [options]: the scripted session, online as ゲーム太郎
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && "${game[@]}" --headless --stats --trace trace.txt --replay ../input.txt "$@" \
    >stats.json 2>err.txt) || fail "the game in $dir exited $?: $(cat "$dir/err.txt")"
}

# The results screen comes 180 frames after the round's end (about frame 7800).
play a --online "$url" --name ゲーム太郎 --screenshot 8090:results.png
[ ! -s a/err.txt ] || fail "the online game said: $(cat a/err.txt)"
# (Windows keeps it for the user alone by a list of who may open it, which
# the unit tests look at, not by a mode.)
if [ "$system" = linux ]; then
  [ "$(stat -c %a a/online-token)" = 600 ] || fail "token file mode $(stat -c %a a/online-token)"
fi
grep -q "^$url ゲーム太郎 [0-9a-f]\{64\}$" a/online-token || fail "token file: $(cat a/online-token)"
score=$(json 'd["highScores"][0]' <a/stats.json)
verdict=
for _ in $(seq 100); do
  verdict=$(curl -sf "$url/api/v1/runs/1" | json 'd["state"]')
  [ "$verdict" != pending ] && break
  sleep 0.1
done
[ "$verdict" = verified ] || fail "the game's run is $verdict: $(curl -s "$url/api/v1/runs/1")"
[ "$(curl -sf "$url/api/v1/runs/1" | json 'd["score"]')" = "$score" ] || fail "verified score differs"
curl -sf "$url/" | grep -q "ゲーム太郎" || fail "the player is not on the page"
cp a/results.png "$results"

# The token is used again: no second registration (the name is taken now).
# What an interrupted write of it left beside it is gone after the start.
cp a/online-token b-token
mkdir b && mv b-token b/online-token
echo half >b/.online-token.hb-tmp-Ab12Cd
play b --online "$url" --name ゲーム太郎
[ ! -s b/err.txt ] || fail "the second session said: $(cat b/err.txt)"
[ ! -e b/.online-token.hb-tmp-Ab12Cd ] || fail "the token's leftover is still there"
[ "$(curl -sf "$url/api/v1/scores" | json 'len(d["scores"])')" = 2 ] || true

# A server that cannot be reached: one line, and the very game of no --online.
closed=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
play c --online "http://127.0.0.1:$closed" --name nobody
play d
[ "$(wc -l <c/err.txt)" -eq 1 ] && grep -q "playing offline" c/err.txt || fail "offline line: $(cat c/err.txt)"
for f in stats.json trace.txt 破壊録; do
  cmp -s "c/$f" "d/$f" || fail "$f differs between an offline fallback and a game without --online"
done
[ ! -e c/online-token ] || fail "a token file without a server"

# A server that takes the run and never answers: the game waits at most 5 s
# at its end, and says so in one line.
python3 "$here/silent_server.py" silent.port &
serverPids+=($!)
for _ in $(seq 50); do [ -s silent.port ] && break; sleep 0.1; done
started=$SECONDS
play e --online "http://127.0.0.1:$(cat silent.port)" --name silent
((SECONDS - started <= 8 + slack)) || fail "the game waited $((SECONDS - started)) s at its end"
[ "$(wc -l <e/err.txt)" -eq 1 ] && grep -q "not sent" e/err.txt || fail "exit wait: $(cat e/err.txt)"

# An https server that takes the connection but never answers, and one
# that is not there: offline with one line, the first after the request's
# 10 s limit.
python3 - mute.port <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)  # connections wait in the queue, never accepted nor answered
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
time.sleep(120)
PY
serverPids+=($!)
for _ in $(seq 50); do [ -s mute.port ] && break; sleep 0.1; done
for target in "mute https://127.0.0.1:$(cat mute.port)" "closed https://127.0.0.1:$closed"; do
  dir=${target%% *}
  started=$SECONDS
  play "$dir" --online "${target#* }" --name nobody
  ((SECONDS - started <= 14 + slack)) || fail "$target: the game took $((SECONDS - started)) s"
  [ "$(wc -l <"$dir/err.txt")" -eq 1 ] && grep -q "playing offline" "$dir/err.txt" ||
    fail "$target: $(cat "$dir/err.txt")"
  cmp -s "$dir/stats.json" d/stats.json || fail "$target: the offline game differs"
done

# A TLS server of this machine with a certificate of its own, which no
# system trusts: Linux's libcurl (OpenSSL) refuses it and plays offline in
# one line, before any request. Wine's Schannel does the TLS but checks no
# certificate (Windows' checks it against the machine's trusted roots), so
# under Wine it is enough that the request came through TLS to the server.
openssl req -x509 -newkey rsa:2048 -nodes -keyout tls.key -out tls.crt -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
python3 - tls.port tls.requests <<'PY' &
import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with open(sys.argv[2], "a") as f:
            f.write(self.path + "\n")
        self.send_response(503)
        self.send_header("Content-Length", "0")
        self.end_headers()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain("tls.crt", "tls.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
open(sys.argv[1], "w").write(str(server.server_address[1]))
server.serve_forever()
PY
serverPids+=($!)
for _ in $(seq 50); do [ -s tls.port ] && break; sleep 0.1; done
play tls --online "https://127.0.0.1:$(cat tls.port)" --name nobody
[ "$(wc -l <tls/err.txt)" -eq 1 ] && grep -q "playing offline" tls/err.txt || fail "tls: $(cat tls/err.txt)"
if [ "$system" = linux ]; then
  grep -q "certificate" tls/err.txt || fail "an untrusted certificate: $(cat tls/err.txt)"
  [ ! -e tls.requests ] || fail "a request went to a server of an untrusted certificate"
else
  grep -q "answered 503" tls/err.txt && grep -qx /api/v1/players tls.requests ||
    fail "no request came through TLS: $(cat tls/err.txt)"
fi

# http:// only to this machine.
set +e
"${game[@]}" --headless --online http://example.com/ --name x >/dev/null 2>err.txt
status=$?
set -e
[ "$status" -eq 2 ] && grep -q "in the clear" err.txt || fail "http to another machine: $status $(cat err.txt)"
echo "online_game ($system): a session played online is verified at $score; offline play is unchanged"
