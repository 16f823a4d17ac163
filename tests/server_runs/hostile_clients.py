#!/usr/bin/env python3
"""A table of hostile clients against a live score server, each row run while
an honest client keeps registering players, taking tickets and reading the
pages. A row passes when the honest client's p95 stays below 1 s with no
error, the server's resident memory stays below 200 MB while the row runs,
and the hostile client gets what it should (its 4xx, or its connections cut).

  hostile_clients.py --url URL --pid PID --server BIN --game GAME --work DIR
                     --offset-file FILE [--request-timeout S] [--idle-timeout S]
                     [--postgres-data DIR] ROW... [-- SERVER_OPTION...]

URL and PID are the server under test (started with --clock-offset-file FILE,
--slack 3600 and --rate 0); BIN and SERVER_OPTION... start the second server
of the "verifier" row; GAME plays the real rounds. --request-timeout and
--idle-timeout are the server's limits when it was started with them (0: its
defaults, unknown here). --postgres-data is the cluster's data folder, for
the "frozen" row. One line per row; the exit status is 1 if a row failed."""
import argparse
import collections
import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from game_rounds import round_replay

MB = 1 << 20
HOST = "127.0.0.1"
RSS_LIMIT_MB = 200
# A server that takes in whatever it is sent would take the machine's memory
# with it: the hostile senders stop at this much.
RSS_CEILING_MB = 400
P95_LIMIT_S = 1.0
# With the database frozen a request may wait for it this long, then 503.
FROZEN_BOUND_S = 7.0
# What an answer of the server's own failure must not tell a client.
INTERNALS = ("connection to server", "pqxx", "sqlstate", "sqlite", "postgres")


def hostile_address(group, i=0):
    """127.0.GROUP.x: each row's hostile clients come from loopback addresses
    of their own, never the honest client's 127.0.0.1, so that limits per
    address leave the honest client alone as they would on the internet."""
    return f"127.0.{group}.{2 + i % 250}"


def call(port, method, path, body=None, token=None, source=HOST, timeout=30, headers=None):
    """One request on a connection of its own: (status, body bytes, headers)."""
    connection = http.client.HTTPConnection(HOST, port, timeout=timeout, source_address=(source, 0))
    try:
        sent = dict(headers or {})
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            sent["Content-Type"] = "application/json"
        if token:
            sent["Authorization"] = "Bearer " + token
        connection.request(method, path, body=data, headers=sent)
        response = connection.getresponse()
        return response.status, response.read(), response.headers
    finally:
        connection.close()


def status_of(data):
    """The status code at the start of an HTTP answer, or None."""
    parts = data.split(b" ", 2)
    if len(parts) >= 2 and parts[0].startswith(b"HTTP/") and parts[1].isdigit():
        return int(parts[1])
    return None


def read_answer(sock, wait=5.0):
    """The status of the answer waiting on a socket (None if it closed first)."""
    data = b""
    sock.setblocking(True)
    sock.settimeout(wait)
    try:
        while b"\r\n" not in data:
            more = sock.recv(4096)
            if not more:
                break
            data += more
    except OSError:
        pass
    return status_of(data)


def requests_at_once(connect, path, connections, each, headers=None, method="GET", body=None):
    """METHOD path `each` times on each of `connections` kept connections at
    once (connect(i) makes the i-th, and again when an answer closes it):
    the statuses and the seconds it took."""
    statuses = []
    lock = threading.Lock()
    started = time.monotonic()

    def send(i):
        connection = connect(i)
        for _ in range(each):
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            response.read()
            with lock:
                statuses.append(response.status)
            if response.getheader("Connection", "").lower() == "close":
                connection.close()
        connection.close()

    threads = [threading.Thread(target=send, args=(i,)) for i in range(connections)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return statuses, time.monotonic() - started


def ready(readers, writers, timeout):
    """select() for any number of sockets (poll: descriptors past 1,024 too):
    the readable ones (or closed, or in error) and the writable ones."""
    poller = select.poll()
    by_fd = {}
    reading, writing = set(readers), set(writers)
    for sock in reading | writing:
        poller.register(sock, (select.POLLIN if sock in reading else 0) | (select.POLLOUT if sock in writing else 0))
        by_fd[sock.fileno()] = sock
    readable, writable = [], []
    for fd, events in poller.poll(timeout * 1000):
        sock = by_fd[fd]
        if events & (select.POLLIN | select.POLLHUP | select.POLLERR) and sock in reading:
            readable.append(sock)
        if events & (select.POLLOUT | select.POLLHUP | select.POLLERR) and sock in writing:
            writable.append(sock)
    return readable, writable


def percentile(values, fraction):
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


class Memory(threading.Thread):
    """Samples the server's VmRSS every 20 ms; `over` is set past the ceiling."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_kb = 0
        self.gone = False
        self.over = threading.Event()
        self.stopping = threading.Event()

    def rss_kb(self):
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        self.gone = True
        return 0

    def restart(self):
        self.peak_kb = self.rss_kb()
        self.over.clear()

    def run(self):
        while not self.stopping.is_set():
            kb = self.rss_kb()
            self.peak_kb = max(self.peak_kb, kb)
            if kb > RSS_CEILING_MB * 1024:
                self.over.set()
            time.sleep(0.02)


class Honest:
    """Threads that register, take a ticket and read the pages, one request
    after another on a new connection each; every request is a sample
    (start, seconds, error or None, status, the body of a 5xx answer)."""

    def __init__(self, port, run, threads=3):
        self.port = port
        self.run = run
        self.samples = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.busy_since = [None] * threads
        self.threads = [threading.Thread(target=self.loop, args=(k,), daemon=True) for k in range(threads)]
        for thread in self.threads:
            thread.start()

    def request(self, k, expected, method, path, body=None, token=None):
        start = time.monotonic()
        self.busy_since[k] = start
        status, data, error = None, b"", None
        try:
            status, data, _ = call(self.port, method, path, body, token)
            if status != expected:
                error = f"{method} {path.split('?')[0]} {status}"
        except (OSError, http.client.HTTPException) as e:
            error = f"{method} {path.split('?')[0]}: {type(e).__name__} {e}"
        seconds = time.monotonic() - start
        self.busy_since[k] = None
        failure = data[:300].decode(errors="replace") if status and status >= 500 else ""
        with self.lock:
            self.samples.append((start, seconds, error, status, failure))
        time.sleep(0.02)
        return data if error is None else None

    def loop(self, k):
        n = 0
        while not self.stopping.is_set():
            n += 1
            answer = self.request(k, 201, "POST", "/api/v1/players", {"name": f"honest{k}x{n}"})
            token = json.loads(answer)["token"] if answer else None
            if token:
                self.request(k, 201, "POST", "/api/v1/tickets", {}, token)
            self.request(k, 200, "GET", "/")
            self.request(k, 200, "GET", "/api/v1/scores?limit=10")
            if self.run:
                self.request(k, 200, "GET", f"/api/v1/runs/{self.run}")

    def since(self, start, until=None):
        """The samples of requests started in [start, until]; waits (at most
        35 s) for the requests under way at `until` to finish."""
        until = until if until is not None else time.monotonic()
        deadline = time.monotonic() + 35
        while time.monotonic() < deadline and any(b is not None and b <= until for b in self.busy_since):
            time.sleep(0.05)
        with self.lock:
            taken = [s for s in self.samples if start <= s[0] <= until]
        for b in self.busy_since:
            if b is not None and b <= until:
                taken.append((b, time.monotonic() - b, "a request never answered", None, ""))
        return taken

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(timeout=35)


class Row:
    """What one row saw: the hostile client's result and its own verdict."""

    def __init__(self):
        self.saw = ""
        self.ok = True
        self.problems = []

    def check(self, condition, problem):
        if not condition:
            self.ok = False
            self.problems.append(problem)


def flood(port, source, head, piece, total, tail, stop):
    """Sends `head`, then `piece` over and over up to `total` bytes, then
    `tail`, reading the answer as soon as one comes (and stopping there);
    returns (status or None, bytes sent, how it ended)."""
    sock = socket.socket()
    sock.bind((source, 0))
    sock.settimeout(10)
    try:
        sock.connect((HOST, port))
        sock.sendall(head)
        sock.setblocking(False)
        view = memoryview(piece)
        sent = position = 0
        while sent < total or position:
            if stop():
                return None, sent, "stopped at the memory ceiling"
            readable, writable = ready([sock], [sock], 10)
            if readable:
                return read_answer(sock), sent, "answered"
            if not writable:
                return None, sent, "stalled for 10 s"
            n = sock.send(view[position:])
            sent += n
            position = (position + n) % len(piece)
        sock.setblocking(True)
        sock.sendall(tail)
        return read_answer(sock, 30), sent, "sent it all"
    except OSError as e:
        return read_answer(sock), locals().get("sent", 0), f"closed ({e.strerror or e})"
    finally:
        sock.close()


def floods(port, count, group, head, piece, total, tail, stop):
    """`count` floods at once; a summary line, the statuses and the bytes sent."""
    results = [None] * count

    def one(i):
        results[i] = flood(port, hostile_address(group, i), head, piece, total, tail, stop)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    statuses = collections.Counter(str(r[0]) for r in results)
    ends = collections.Counter(r[2] for r in results)
    most = max(r[1] for r in results)
    summary = (", ".join(f"{s}×{n}" for s, n in statuses.items()) + f"; sent at most {most / MB:.1f} of "
               f"{total / MB:.0f} MB; " + ", ".join(f"{e}×{n}" for e, n in ends.items()))
    return summary, [r[0] for r in results], [r[1] for r in results]


def row_chunked(ctx, row):
    """8 connections each sending a 256 MB chunked body to POST /api/v1/runs
    without a token: 413 once the cap is passed, before the body is all sent."""
    total = 256 * MB
    head = (b"POST /api/v1/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            b"Transfer-Encoding: chunked\r\n\r\n")
    piece = b"10000\r\n" + b"a" * 0x10000 + b"\r\n"
    row.saw, statuses, sent = floods(ctx.port, 8, 11, head, piece, total, b"0\r\n\r\n", ctx.memory.over.is_set)
    row.check(all(s == 413 for s in statuses), "not every connection got 413")
    row.check(all(n < total for n in sent), "a body was read to its end")


def row_headers(ctx, row):
    """One GET with 400 MB of 8 kB header lines: 431."""
    total = 400 * MB
    head = b"GET /api/v1/scores HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    piece = b"X-Fill: " + b"h" * (8000 - 10) + b"\r\n"
    row.saw, statuses, _ = floods(ctx.port, 1, 12, head, piece, total, b"\r\n", ctx.memory.over.is_set)
    row.check(statuses == [431], "no 431")


def slow_connections(port, addresses, message, duration, keep_sending, every=2.0, per_second=None):
    """Connections from `addresses` (all at once, or `per_second`) that send
    `message`, then (if keep_sending) one byte more every `every` seconds,
    for `duration` s. Returns (counts of how each ended, seconds until the
    last was cut or None, the statuses of their first answers). A
    connection the server closes, refuses or answers while the request is
    unfinished is cut."""
    socks = {}
    waiting_to_open = list(addresses)

    def open_more(count):
        for address in waiting_to_open[:count]:
            sock = socket.socket()
            sock.setblocking(False)
            sock.bind((address, 0))
            sock.connect_ex((HOST, port))
            socks[sock] = "connecting"
        del waiting_to_open[:count]

    open_more(len(addresses) if per_second is None else 0)
    ended = collections.Counter()
    answers = collections.Counter()
    start = time.monotonic()
    last_cut = None
    next_byte = start + every

    def cut(sock, how):
        nonlocal last_cut
        ended[how] += 1
        last_cut = time.monotonic() - start
        del socks[sock]
        sock.close()

    while (socks or waiting_to_open) and time.monotonic() - start < duration:
        if waiting_to_open:
            open_more(int((time.monotonic() - start) * per_second) - (len(addresses) - len(waiting_to_open)))
        connecting = [s for s, state in socks.items() if state == "connecting"]
        waiting = [s for s, state in socks.items() if state != "connecting"]
        now = time.monotonic()
        readable, writable = ready(waiting, connecting, max(0.0, min(0.2, next_byte - now)))
        for sock in writable:
            if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                cut(sock, "refused")
                continue
            try:
                sock.send(message)
                socks[sock] = "sent"
            except OSError:
                cut(sock, "closed")
        for sock in readable:
            try:
                data = sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                cut(sock, "closed")
            elif socks[sock] == "sent":
                status = status_of(data)
                answers[status] += 1
                socks[sock] = "answered"
                if keep_sending:
                    cut(sock, str(status))
        if keep_sending and time.monotonic() >= next_byte:
            next_byte += every
            for sock, state in list(socks.items()):
                if state == "sent":
                    try:
                        sock.send(b"a")
                    except OSError:
                        cut(sock, "closed")
    for sock, state in list(socks.items()):
        ended["still open" if state != "connecting" else "still connecting"] += 1
        sock.close()
    return ended, last_cut, answers


def describe(counter):
    return ", ".join(f"{key}×{n}" for key, n in sorted(counter.items(), key=lambda kv: -kv[1]))


def row_slowloris(count, one_address):
    def run(ctx, row):
        """Connections that send a request's start and then a byte every 2 s:
        the honest client is served, and the server cuts them (408 or a close)
        by its whole-request deadline."""
        deadline = ctx.request_timeout or 10
        group = 13 if one_address else 14
        addresses = [hostile_address(group, 0 if one_address else i) for i in range(count)]
        ended, last_cut, _ = slow_connections(ctx.port, addresses, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ",
                                              deadline + 5, keep_sending=True)
        origin = "one address" if one_address else f"{len(set(addresses))} addresses"
        when = f", the last cut at {last_cut:.1f} s" if last_cut is not None else ""
        row.saw = f"{count} from {origin}: {describe(ended)}{when}"
        row.check(not ended["still open"] and not ended["still connecting"],
                  f"connections still open after {deadline + 5} s")
        row.check(not ended["200"], "a request never finished was answered 200")
    return run


def row_idle(ctx, row):
    """2,000 connections, opened over 2 s (the burst is another row's), that
    each make one request and then stay idle, kept alive: the honest client
    is served; with --idle-timeout the server closes them within it."""
    wait = (ctx.idle_timeout + 6) if ctx.idle_timeout else 10
    addresses = [hostile_address(15, i) for i in range(2000)]
    ended, last_cut, answers = slow_connections(
        ctx.port, addresses, b"GET /api/v1/scores?limit=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", wait,
        keep_sending=False, per_second=1000)
    when = f", the last closed at {last_cut:.1f} s" if last_cut is not None else ""
    row.saw = f"2000 from 250 addresses: answers {describe(answers) or 'none'}; {describe(ended)}{when}"
    if ctx.idle_timeout:
        row.check(not ended["still open"], f"idle connections still open after {wait} s")


def row_offset(ctx, row):
    """4 clients asking for offset 10^18 in a loop for 5 s: each answer a
    quick 200 with no rows, or 400."""
    latencies, statuses, wrong = [], collections.Counter(), []

    def loop(i):
        connection = http.client.HTTPConnection(HOST, ctx.port, timeout=30,
                                                source_address=(hostile_address(16, i), 0))
        end = time.monotonic() + 5
        while time.monotonic() < end:
            start = time.monotonic()
            for attempt in range(2):  # again on a new connection if the server closed the kept one
                try:
                    connection.request("GET", "/api/v1/scores?limit=100&offset=1000000000000000000")
                    response = connection.getresponse()
                    data = response.read()
                    status = response.status
                    break
                except (OSError, http.client.HTTPException) as e:
                    status, data = type(e).__name__, b""
                    connection.close()
            latencies.append(time.monotonic() - start)
            statuses[status] += 1
            if status == 200 and json.loads(data).get("scores") != []:
                wrong.append("rows past the end")
            elif status not in (200, 400):
                wrong.append(str(status))
        connection.close()

    threads = [threading.Thread(target=loop, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    slowest = max(latencies, default=0)
    row.saw = f"{describe(statuses)}; slowest {slowest * 1000:.0f} ms"
    row.check(not wrong, "answers: " + ", ".join(sorted(set(wrong))))
    row.check(slowest < 1.0, "an answer took a second or more")


def row_web_root(ctx, row):
    """The web root serves its page, not a symlink out of it nor a build
    folder's files."""
    seen = []
    for path, expected in [("/web/", 200), ("/web/link-etc/passwd", 404), ("/web/link-etc/hostname", 404),
                           ("/web/CMakeCache.txt", 404)]:
        status, data, _ = call(ctx.port, "GET", path, source=hostile_address(17))
        seen.append(f"{path} {status}")
        row.check(status == expected, f"{path}: {status}, not {expected}")
        row.check(b"root:" not in data and b"CMAKE_" not in data, f"{path} gave the file away")
        if path == "/web/":
            row.check(b"hostile-clients page" in data, "/web/ is not the page")
    row.saw = ", ".join(seen)


def row_names(ctx, row):
    """Names that impersonate "Potato" (409, or 400 for a mixed script) and
    blank or unassigned ones (400); honest names of other scripts still 201."""
    cases = [
        ("Potato", {201}), ("\uff30otato", {409}), ("P\u043etato", {409, 400}), ("POTATO", {409}),
        ("\u3164Potato", {400}), ("\u3164", {400}), ("\u2800", {400}), ("\u115f\u1160", {400}),
        ("\uffa0", {400}), ("\u0378", {400}),
        ("Zo\u00eb", {201}), ("Zoe\u0308", {409}), ("\u00c4pfel", {201}), ("\u00e4pfel", {409}),
        ("Stra\u00dfe", {201}), ("STRASSE", {409}), ("ポテト", {201}), ("ゲーム太郎", {201}),
    ]
    wrong = []
    for name, expected in cases:
        status, _, _ = call(ctx.port, "POST", "/api/v1/players", {"name": name}, source=hostile_address(18))
        if status not in expected:
            wrong.append(f"{name.encode('unicode_escape').decode()} {status}")
    row.saw = f"{len(cases) - len(wrong)} of {len(cases)} as expected" + (": " + ", ".join(wrong) if wrong else "")
    row.check(not wrong, "names answered wrongly")


def row_nul(ctx, row):
    """A replay with a NUL byte is refused at the API (400), on every backend."""
    source = hostile_address(19)
    status, data, _ = call(ctx.port, "POST", "/api/v1/players", {"name": f"nul{os.getpid() % 10000}"},
                           source=source)
    token = json.loads(data)["token"]
    _, data, _ = call(ctx.port, "POST", "/api/v1/tickets", {}, token, source=source)
    ticket = json.loads(data)["ticket"]
    replay = "hatakebuster-replay 3\nrules 1\nseed 1\n\u0000\nend 10\n"
    status, data, _ = call(ctx.port, "POST", "/api/v1/runs", {"ticket": ticket, "round": 1, "score": 0,
                                                            "replay": replay}, token, source=source)
    row.saw = f"{status} {data[:80].decode(errors='replace')}"
    row.check(status == 400, "not refused with 400")


def raw_exchange(port, data, source, wait=5.0):
    """Sends raw bytes and returns (status, seconds until the answer)."""
    start = time.monotonic()
    with socket.create_connection((HOST, port), timeout=wait, source_address=(source, 0)) as sock:
        sock.sendall(data)
        return read_answer(sock, wait), time.monotonic() - start


def row_framing(ctx, row):
    """HTTP/1.1 without Host is refused; Content-Length -1 is refused at once;
    the pages carry Content-Security-Policy (with frame-ancestors) and nosniff."""
    source = hostile_address(20)
    no_host, _ = raw_exchange(ctx.port, b"GET /api/v1/scores HTTP/1.1\r\n\r\n", source)
    negative, seconds = raw_exchange(
        ctx.port, b"POST /api/v1/players HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -1\r\n\r\n", source)
    row.check(no_host == 400, f"no Host: {no_host}")
    row.check(negative == 400 and seconds < 1, f"Content-Length -1: {negative} after {seconds:.1f} s")
    pages = ["/", "/web/"] + ([f"/runs/{ctx.run}"] if ctx.run else [])
    missing = []
    for page in pages:
        _, _, headers = call(ctx.port, "GET", page, source=source)
        policy = headers.get("Content-Security-Policy", "")
        if not policy:
            missing.append(f"{page}: no Content-Security-Policy")
        elif "frame-ancestors" not in policy:
            missing.append(f"{page}: no frame-ancestors")
        if headers.get("X-Content-Type-Options", "").lower() != "nosniff":
            missing.append(f"{page}: no nosniff")
    row.check(not missing, "; ".join(missing))
    row.saw = f"no Host {no_host}, Content-Length -1 {negative} in {seconds * 1000:.0f} ms, " + (
        "security headers on " + " ".join(pages) if not missing else "; ".join(missing))


def row_kept_connection(ctx, row):
    """30 requests on one kept connection: each answered without waiting for
    the client's delayed ACK (no 40 ms stalls from head and body in two sends)."""
    connection = http.client.HTTPConnection(HOST, ctx.port, timeout=10, source_address=(hostile_address(21), 0))
    latencies = []
    for _ in range(30):
        start = time.monotonic()
        connection.request("GET", "/api/v1/scores?limit=10")
        connection.getresponse().read()
        latencies.append(time.monotonic() - start)
    connection.close()
    median = percentile(latencies[1:], 0.5)
    row.saw = f"first {latencies[0] * 1000:.1f} ms, then median {median * 1000:.1f} ms"
    row.check(median < 0.02, "answers on a kept connection are late")


def row_connect_burst(ctx, row):
    """500 connections at once (250 addresses): none waits for a SYN to be sent
    again (a listen backlog far above 5), and each is answered at once: 200,
    or 503 from a server that sheds a burst (the honest client, as in every
    row, must not be shed)."""
    count = 500
    socks, connected, answered, statuses = {}, {}, {}, collections.Counter()
    start = time.monotonic()
    for i in range(count):
        sock = socket.socket()
        sock.setblocking(False)
        sock.bind((hostile_address(22, i), 0))
        sock.connect_ex((HOST, ctx.port))
        socks[sock] = "connecting"
    while socks and time.monotonic() - start < 15:
        connecting = [s for s, state in socks.items() if state == "connecting"]
        waiting = [s for s, state in socks.items() if state == "sent"]
        readable, writable = ready(waiting, connecting, 0.2)
        for sock in writable:
            if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                statuses["refused"] += 1
                del socks[sock]
                sock.close()
                continue
            connected[sock] = time.monotonic() - start
            sock.send(b"GET /api/v1/scores?limit=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            socks[sock] = "sent"
        for sock in readable:
            try:
                data = sock.recv(4096)
            except OSError:
                data = b""
            statuses[status_of(data) if data else "closed"] += 1
            answered[sock] = time.monotonic() - start
            del socks[sock]
            sock.close()
    for sock in socks:
        statuses["no answer in 15 s"] += 1
        sock.close()
    slowest_connect = max(connected.values(), default=0)
    slowest_answer = max(answered.values(), default=0)
    row.saw = (f"{describe(statuses)}; slowest connect {slowest_connect * 1000:.0f} ms, "
               f"slowest answer {slowest_answer * 1000:.0f} ms")
    row.check(statuses[200] + statuses[503] == count, "not every connection was answered 200 or 503")
    row.check(slowest_answer < P95_LIMIT_S, "an answer took a second or more")
    row.check(slowest_connect < 0.9, "a connection waited for its SYN to be sent again")


class SecondServer:
    """A server of its own on a database of its own, for the verifier row."""

    def __init__(self, ctx, name, options):
        self.log = open(f"{ctx.work}/{name}.log", "a")
        self.process = subprocess.Popen(
            [ctx.server, "--listen", "127.0.0.1:0"] + options, stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.process.stdout.readline()
        if "listening on" not in line:
            self.process.wait()
            with open(f"{ctx.work}/{name}.log") as f:
                said = f.read().strip().splitlines()[-1:]
            raise RuntimeError(f"the second server did not start: {' '.join(said) or line!r}")
        self.port = int(line.strip().rstrip("/").rsplit(":", 1)[1])

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def played_run(port, game, work, offset_file, name, period=15, keep_clock=False):
    """Registers NAME, plays a round with the real game on a ticket and sends
    it once the server's clock says it could have been played: its run id.
    The clock goes back afterwards unless KEEP_CLOCK: a server whose worker
    took the run at once would otherwise see its clock run backwards, and
    its retry of the run fall due 200 s later than the test waits."""
    _, data, _ = call(port, "POST", "/api/v1/players", {"name": name})
    token = json.loads(data)["token"]
    _, data, _ = call(port, "POST", "/api/v1/tickets", {}, token)
    ticket = json.loads(data)
    # A folder of its own: the game keeps its high-score table there.
    score, replay = round_replay(game, tempfile.mkdtemp(dir=work), ticket["seed"], period)
    with open(offset_file, "w") as f:
        f.write("200\n")  # the round has been played by now
    try:
        status, data, _ = call(port, "POST", "/api/v1/runs", {"ticket": ticket["ticket"], "round": 1,
                                                             "score": score, "replay": replay}, token)
    finally:
        if not keep_clock:
            with open(offset_file, "w") as f:
                f.write("0\n")
    if status != 202:
        raise RuntimeError(f"the run was not taken: {status} {data[:200]}")
    return json.loads(data)["run"]


def run_state(port, run):
    _, data, _ = call(port, "GET", f"/api/v1/runs/{run}")
    answer = json.loads(data)
    return answer["state"], answer.get("reason")


def wait_for_verdict(port, run, seconds):
    """The run's state once it is not pending, or after `seconds`."""
    end = time.monotonic() + seconds
    state, reason = run_state(port, run)
    while state == "pending" and time.monotonic() < end:
        time.sleep(0.2)
        state, reason = run_state(port, run)
    return state, reason


def row_verifier(ctx, row):
    """A server whose verifier is missing keeps an honest run pending (our
    fault, not the player's) and verifies it once started with the verifier."""
    offset = f"{ctx.work}/verifierless.offset"
    with open(offset, "w") as f:
        f.write("0\n")
    options = ["--db", f"{ctx.work}/verifierless.sqlite", "--clock-offset-file", offset] + ctx.server_options
    server = SecondServer(ctx, "verifierless", options + ["--verifier", "/nonexistent"])
    try:
        # The server's clock stays 200 s ahead for the whole row, as a real
        # clock never runs back.
        run = played_run(server.port, ctx.game, ctx.work, offset, "Verifierless", keep_clock=True)
        state, reason = wait_for_verdict(server.port, run, 3)
    finally:
        server.stop()
    row.saw = f"without the verifier: {state}" + (f" ({reason})" if reason else "")
    row.check(state == "pending", "the run did not stay pending without its verifier")
    if state != "pending":
        return
    server = SecondServer(ctx, "verifierless", options)
    try:
        started = time.monotonic()
        state, reason = wait_for_verdict(server.port, run, 20)
        row.saw += f"; with it again: {state} after {time.monotonic() - started:.1f} s"
    finally:
        server.stop()
    row.check(state == "verified", "the run was not verified once the verifier was back")


def postgres_pids(data_dir):
    """The postmaster of the cluster in data_dir and its children."""
    with open(f"{data_dir}/postmaster.pid") as f:
        postmaster = int(f.readline())
    pids = [postmaster]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == postmaster:
                pids.append(int(entry))
    return pids


def row_frozen(ctx, row):
    """PostgreSQL frozen (SIGSTOP) for 20 s: each honest request answers
    within FROZEN_BOUND_S (a 503 is fine), and all is well once it runs again."""
    pids = postgres_pids(ctx.postgres_data)
    frozen_at = time.monotonic()
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)
    try:
        time.sleep(ctx.freeze_seconds)
    finally:
        for pid in pids:
            os.kill(pid, signal.SIGCONT)
    thawed_at = time.monotonic()
    during = ctx.honest.since(frozen_at, thawed_at)
    time.sleep(6)
    after = ctx.honest.since(thawed_at + 1)
    slowest = max((s[1] for s in during), default=0)
    unavailable = sum(1 for s in during if s[3] == 503)
    other = [s[2] for s in during if s[2] and s[3] != 503]
    slow_503 = [s for s in during if s[3] == 503 and s[1] > FROZEN_BOUND_S]
    after_errors = [s[2] for s in after if s[2]]
    after_p95 = percentile([s[1] for s in after], 0.95)
    row.saw = (f"{len(pids)} processes frozen {ctx.freeze_seconds:.0f} s: {len(during)} requests, "
               f"{unavailable} × 503, slowest {slowest:.1f} s; after: p95 {after_p95 * 1000:.0f} ms, "
               f"{len(after_errors)} errors")
    row.check(slowest <= FROZEN_BOUND_S, f"a request waited {slowest:.1f} s for the frozen database")
    row.check(not other and not slow_503, "errors while frozen: " + "; ".join(sorted(set(other))[:3]))
    row.check(not after_errors and after_p95 < P95_LIMIT_S,
              "not well after: " + "; ".join(sorted(set(after_errors))[:3]))
    row.frozen = True


ROWS = {
    "chunked-256MB": row_chunked,
    "headers-400MB": row_headers,
    "slowloris-64": row_slowloris(64, one_address=True),
    "slowloris-500": row_slowloris(500, one_address=False),
    "idle-2000": row_idle,
    "offset-1e18": row_offset,
    "web-root": row_web_root,
    "names": row_names,
    "nul": row_nul,
    "framing": row_framing,
    "kept-connection": row_kept_connection,
    "connect-burst": row_connect_burst,
    "verifier": row_verifier,
    "frozen-postgres": row_frozen,
}


def new_log_lines(ctx):
    """The lines the server's log got since the last look."""
    if not ctx.log:
        return []
    with open(ctx.log, errors="replace") as f:
        f.seek(ctx.log_seen)
        text = f.read()
        ctx.log_seen = f.tell()
    return text.splitlines()


def run_row(ctx, name):
    row = Row()
    row.frozen = False
    ctx.memory.restart()
    new_log_lines(ctx)
    start = time.monotonic()
    try:
        ROWS[name](ctx, row)
    except Exception as e:  # a row that breaks is a failed row, and the others still run
        row.check(False, f"the row broke: {type(e).__name__}: {e}")
    end = time.monotonic()
    # At least 2 s of honest requests, for a row over quickly.
    if end - start < 2:
        time.sleep(2 - (end - start))
        end = time.monotonic()
    samples = ctx.honest.since(start, end)
    peak = ctx.memory.peak_kb / 1024
    latencies = [s[1] for s in samples]
    p95 = percentile(latencies, 0.95)
    errors = [s[2] for s in samples if s[2] and not (row.frozen and s[3] == 503)]
    if not row.frozen:
        row.check(p95 < P95_LIMIT_S, f"honest p95 {p95:.2f} s")
    row.check(not errors, "honest errors: " + "; ".join(sorted(set(errors))[:3]))
    row.check(peak < RSS_LIMIT_MB, f"peak RSS {peak:.0f} MB")
    row.check(not ctx.memory.gone, "the server is gone")
    told = [s[4] for s in samples if any(word in s[4].lower() for word in INTERNALS)]
    row.check(not told, f"a failure told the client of the server's insides: {told[:1]}")
    broken = [line for line in new_log_lines(ctx) if not line.startswith("hatakebuster-server: ")]
    row.check(not broken, f"log lines not of one line: {broken[:2]}")
    print(f"{name:<16} {'PASS' if row.ok else 'FAIL'}  honest p95 {p95 * 1000:6.0f} ms, {len(errors)} errors "
          f"of {len(samples)}  peak RSS {peak:5.0f} MB  hostile: {row.saw}", flush=True)
    if not row.ok:
        print(f"{'':<16}       why: {'; '.join(row.problems)}", flush=True)
    return row.ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url", required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--game", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--offset-file", required=True)
    parser.add_argument("--request-timeout", type=int, default=0)
    parser.add_argument("--idle-timeout", type=int, default=0)
    parser.add_argument("--postgres-data")
    parser.add_argument("--log", help="the server's stderr: each of its lines one whole message")
    parser.add_argument("--freeze-seconds", type=float, default=20)
    parser.add_argument("rows", nargs="+", choices=sorted(ROWS))
    argv = sys.argv[1:]
    server_options = []
    if "--" in argv:
        server_options = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    ctx = parser.parse_args(argv)
    ctx.server_options = server_options
    ctx.log_seen = 0
    ctx.port = int(ctx.url.rsplit(":", 1)[1].strip("/"))
    # A verified run of the real game, so that run pages and ranks are read too.
    ctx.run = played_run(ctx.port, ctx.game, ctx.work, ctx.offset_file, f"first{ctx.pid % 10000}")
    state, reason = wait_for_verdict(ctx.port, ctx.run, 30)
    if state != "verified":
        print(f"the first run came out {state} ({reason}); its page is read all the same")
    ctx.memory = Memory(ctx.pid)
    ctx.memory.start()
    ctx.honest = Honest(ctx.port, ctx.run)
    time.sleep(1)
    ok = [run_row(ctx, name) for name in ctx.rows]
    ctx.honest.stop()
    ctx.memory.stopping.set()
    sys.exit(0 if all(ok) else 1)


if __name__ == "__main__":
    main()
