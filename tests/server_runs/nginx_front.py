#!/usr/bin/env python3
"""nginx with tools/server/nginx.conf, the documented configuration, in front
of a live score server, over TLS on a free loopback port: requests pass
through with the client's address, the limits are nginx's, and the server's
security headers arrive. A second nginx of the same file in front of a
server that echoes the headers it got shows what the server is told.

  nginx_front.py SITE_CONF SERVER_PORT SERVER_LOG WORK_DIR

Prints a line per check; the exit status is 1 if one failed."""
import http.client
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

from hostile_clients import read_answer, requests_at_once

site_conf, server_port, server_log, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
HOST = "127.0.0.1"
NAME = "scores.example"
CLIENT = "127.0.0.9"  # the test's client: not nginx's own 127.0.0.1
MAX_BODY = 2 * 1024 * 1024 + 4096  # the server's own cap
failures = 0


def check(condition, what, detail=""):
    global failures
    print(f"{'ok  ' if condition else 'FAIL'} {what}" + (f": {detail}" if detail else ""), flush=True)
    if not condition:
        failures += 1


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def substitute(text, old, new):
    """Replaces the one line of the documented file that holds `old`: the
    test fails, rather than runs another configuration, if it moved."""
    if text.count(old) != 1:
        raise SystemExit(f"FAIL {site_conf} has {text.count(old)} copies of {old!r}, not one")
    return text.replace(old, new)


def start_nginx(name, upstream_port, cert, key):
    """nginx in the foreground (as this user: its workers too, under root)
    with the documented site; returns (process, port)."""
    folder = f"{work}/{name}"
    os.makedirs(folder, exist_ok=True)
    port = free_port()
    with open(site_conf) as f:
        site = f.read()
    site = substitute(site, "listen 443 ssl;", f"listen {HOST}:{port} ssl;")
    site = substitute(site, "ssl_certificate /etc/letsencrypt/live/scores.example/fullchain.pem;",
                      f"ssl_certificate {cert};")
    site = substitute(site, "ssl_certificate_key /etc/letsencrypt/live/scores.example/privkey.pem;",
                      f"ssl_certificate_key {key};")
    site = substitute(site, "server 127.0.0.1:8080 ", f"server {HOST}:{upstream_port} ")
    with open(f"{folder}/site.conf", "w") as f:
        f.write(site)
    user = "user root root;\n" if os.getuid() == 0 else ""
    temps = "".join(f"{kind}_temp_path {folder}/{kind};\n" for kind in
                    ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    with open(f"{folder}/nginx.conf", "w") as f:
        f.write(f"daemon off;\nworker_processes 1;\npid {folder}/nginx.pid;\n{user}"
                f"error_log {folder}/error.log info;\nevents {{ worker_connections 1024; }}\n"
                f"http {{\naccess_log {folder}/access.log;\n{temps}include {folder}/site.conf;\n}}\n")
    process = subprocess.Popen(["nginx", "-p", folder, "-e", f"{folder}/error.log", "-c", f"{folder}/nginx.conf"],
                               stderr=open(f"{folder}/stderr.log", "w"))
    for _ in range(100):
        try:
            socket.create_connection((HOST, port), timeout=1).close()
            return process, port
        except OSError:
            if process.poll() is not None:
                break
            time.sleep(0.05)
    with open(f"{folder}/error.log") as f:
        raise SystemExit(f"FAIL nginx did not start: {f.read()[-2000:]}")


class Echo(http.server.BaseHTTPRequestHandler):
    """Answers every GET with the headers it was sent, as JSON."""
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        body = json.dumps({k.lower(): v for k, v in self.headers.items()}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def tls_context(cert):
    context = ssl.create_default_context(cafile=cert)
    return context


def https(port, context, method, path, body=None, headers=None, source=CLIENT):
    connection = http.client.HTTPSConnection(HOST, port, timeout=20, context=context, source_address=(source, 0))
    try:
        sent = {"Host": NAME, **(headers or {})}
        connection.request(method, path, body=body, headers=sent)
        response = connection.getresponse()
        return response.status, response.read(), response.headers
    finally:
        connection.close()


def tls_socket(port, context, source=CLIENT):
    sock = socket.create_connection((HOST, port), timeout=20, source_address=(source, 0))
    return context.wrap_socket(sock, server_hostname=NAME)


def main():
    cert, key = f"{work}/tls.crt", f"{work}/tls.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", f"/CN={NAME}", "-addext", f"subjectAltName=DNS:{NAME},IP:{HOST}"],
                   check=True, capture_output=True)
    context = tls_context(cert)
    echo = http.server.ThreadingHTTPServer((HOST, 0), Echo)
    threading.Thread(target=echo.serve_forever, daemon=True).start()
    nginxes = []
    try:
        front, port = start_nginx("front", server_port, cert, key)
        nginxes.append(front)
        mirror, echo_port = start_nginx("echo", echo.server_address[1], cert, key)
        nginxes.append(mirror)
        checks(port, echo_port, context)
    finally:
        for process in nginxes:
            process.terminate()
            process.wait(timeout=10)
        echo.shutdown()
    return failures


def checks(port, echo_port, context):
    # A client that sends its header bytes slowly: nginx gives it 10 s for
    # all of them (watched while the other checks run).
    slow = tls_socket(port, context, source="127.0.0.12")
    slow_result = {}

    def trickle():
        start = time.monotonic()
        slow.sendall(b"GET / HTTP/1.1\r\nHost: scores.example\r\nX-Slow: ")
        try:
            while time.monotonic() - start < 16:
                time.sleep(1)
                slow.sendall(b"a")
                slow.settimeout(0.01)
                try:
                    if slow.recv(4096) == b"":
                        break
                except (socket.timeout, ssl.SSLWantReadError):
                    pass
                slow.settimeout(20)
        except (OSError, ssl.SSLError):
            pass
        slow_result["seconds"] = time.monotonic() - start

    slow_thread = threading.Thread(target=trickle)
    slow_thread.start()

    # Through to the server: the page, its security headers and nginx's own.
    status, body, headers = https(port, context, "GET", "/")
    check(status == 200 and b"<html" in body.lower(), "GET / passes through", f"{status}")
    policy = headers.get("Content-Security-Policy", "")
    check("frame-ancestors" in policy, "the server's Content-Security-Policy (frame-ancestors) arrives",
          policy or "none")
    check(headers.get("X-Content-Type-Options", "").lower() == "nosniff", "X-Content-Type-Options: nosniff arrives",
          headers.get("X-Content-Type-Options", "none"))
    check("max-age" in headers.get("Strict-Transport-Security", ""), "nginx adds Strict-Transport-Security")
    check("nginx/" not in headers.get("Server", ""), "no nginx version", headers.get("Server", ""))
    status, body, _ = https(port, context, "GET", "/api/v1/scores?limit=5")
    check(status == 200 and "scores" in json.loads(body), "GET /api/v1/scores passes through", f"{status}")
    # The figures stay off the public site; readiness passes, without its checks.
    status, _, _ = https(port, context, "GET", "/metrics")
    check(status == 404, "GET /metrics is not passed on", f"{status}")
    status, body, _ = https(port, context, "GET", "/readyz")
    check(status == 200 and "checks" not in json.loads(body), "GET /readyz passes, without its checks",
          f"{status} {body[:200]!r}")

    # What the server is told about the client: its address, replacing the
    # one the client claims, and https.
    status, body, _ = https(echo_port, context, "GET", "/echo", headers={"X-Forwarded-For": "6.6.6.6"})
    told = json.loads(body) if status == 200 else {}
    check(told.get("x-forwarded-for") == CLIENT, "X-Forwarded-For is the client's address, not a claimed one",
          told.get("x-forwarded-for", "none"))
    check(told.get("x-forwarded-proto") == "https", "X-Forwarded-Proto: https", told.get("x-forwarded-proto", ""))
    check(told.get("host") == NAME, "Host passes through", told.get("host", ""))
    # And what the server makes of it: its log line of a failed request
    # names the address it counts (nginx's own, 127.0.0.1, if it reads no
    # X-Forwarded-For: its limits per address then count all clients as one).
    https(port, context, "GET", "/api/v1/runs/987654321")
    time.sleep(0.2)
    with open(server_log, errors="replace") as f:
        lines = [line for line in f if "/api/v1/runs/987654321" in line]
    counted = lines[-1].rsplit(" from ", 1)[1].split(":")[0].split()[0] if lines else "no log line"
    check(bool(lines), "the server logs the refused request", lines[-1].strip() if lines else "")
    print(f"note the server counts the address {counted}"
          + (" (X-Forwarded-For read)" if counted == CLIENT else " (nginx's: it reads no X-Forwarded-For)"))

    # Bodies: the server's largest passes, 3 MB is refused by nginx, however framed.
    status, body, _ = https(port, context, "POST", "/api/v1/runs", body=b"x" * MAX_BODY,
                            headers={"Content-Type": "application/json"})
    check(status != 413 and b"nginx" not in body, "a body of the server's cap passes to the server", f"{status}")
    sock = tls_socket(port, context)
    sock.sendall(b"POST /api/v1/runs HTTP/1.1\r\nHost: scores.example\r\nContent-Type: application/json\r\n"
                 b"Content-Length: 3145728\r\n\r\n")
    status = read_answer(sock, 20)
    sock.close()
    check(status == 413, "3 MB (Content-Length) refused with 413 before the body", f"{status}")
    sock = tls_socket(port, context)
    status = None
    try:
        sock.sendall(b"POST /api/v1/runs HTTP/1.1\r\nHost: scores.example\r\nContent-Type: application/json\r\n"
                     b"Transfer-Encoding: chunked\r\n\r\n")
        chunk = b"10000\r\n" + b"a" * 0x10000 + b"\r\n"
        for _ in range(48):  # 3 MB
            sock.sendall(chunk)
        sock.sendall(b"0\r\n\r\n")
    except (OSError, ssl.SSLError):
        pass
    status = read_answer(sock, 20)
    sock.close()
    check(status == 413, "3 MB chunked refused with 413", f"{status}")

    # Headers: a 20 kB line, and 80 kB of 1 kB lines.
    status, body, _ = https(port, context, "GET", "/", headers={"X-Big": "b" * 20000})
    check(status == 400, "a 20 kB header line refused", f"{status}")
    status, body, _ = https(port, context, "GET", "/", headers={f"X-Fill-{i}": "f" * 1000 for i in range(80)})
    check(status == 400, "80 kB of headers refused", f"{status}")

    # Requests under way per address: 32, the 33rd and on get 429.
    held = []
    for _ in range(40):
        sock = tls_socket(port, context, source="127.0.0.10")
        sock.sendall(b"POST /api/v1/players HTTP/1.1\r\nHost: scores.example\r\nContent-Length: 100\r\n\r\n")
        held.append(sock)
    refused = 0
    for sock in held:
        refused += read_answer(sock, 0.5) == 429
        sock.close()
    check(refused == 8, "40 requests at once from one address: 8 refused with 429", f"{refused}")

    # The rate per address: a burst of 100, then 20 a second (200 requests
    # on 10 kept connections at once).
    statuses, seconds = requests_at_once(
        lambda _: http.client.HTTPSConnection(HOST, port, timeout=20, context=context,
                                            source_address=("127.0.0.11", 0)),
        "/api/v1/scores?limit=1", 10, 20, {"Host": NAME})
    allowed = 100 + 20 * seconds + 2
    passed = statuses.count(200)
    check(passed <= allowed and statuses.count(429) == len(statuses) - passed and (passed < 200 or allowed >= 200),
          "200 requests at once from one address: the burst passes, then 20 a second, the rest 429",
          f"{passed} passed, {statuses.count(429)} refused in {seconds:.1f} s")

    slow_thread.join()
    slow.close()
    check(slow_result.get("seconds", 99) < 13, "a client slow with its headers is cut after 10 s",
          f"{slow_result.get('seconds', 0):.1f} s")


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
