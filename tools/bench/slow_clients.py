#!/usr/bin/env python3
"""An honest client's latency while slow clients hold connections open.

    slow_clients.py URL [--slow 500] [--requests 200] [--interval 0.1]

Opens --slow connections to the server at URL (http://127.0.0.1:PORT), each
from an address of its own in 127.0.0.2-127.0.0.251 (as many machines
would), and on each sends the start of a request, then a byte every two
seconds, never finishing it; a connection the server closes is opened
again at once. Meanwhile an honest client asks GET /api/v1/scores
--requests times, each on a new connection, with a 5 s timeout, and the
latencies are printed (a request that fails or times out counts as 5 s).
"""
import argparse
import socket
import threading
import time
import urllib.parse


def slow_loop(host, port, count, stop, opened):
    head = b"POST /api/v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" \
           b"Content-Length: 100000\r\n\r\n{"
    sockets = [None] * count

    def connect(i):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(("127.0.0.%d" % (2 + i % 250), 0))
            s.settimeout(0.2)
            s.connect((host, port))
            s.sendall(head)
            s.setblocking(False)
            opened[0] += 1
            return s
        except OSError:
            s.close()
            return None

    for i in range(count):
        sockets[i] = connect(i)
    while not stop.is_set():
        for i in range(count):
            s = sockets[i]
            try:
                if s is None:
                    raise OSError
                s.send(b" ")
                try:
                    if s.recv(4096) == b"":
                        raise OSError
                except BlockingIOError:
                    pass
            except OSError:
                if s is not None:
                    s.close()
                sockets[i] = connect(i)
        stop.wait(2)
    for s in sockets:
        if s is not None:
            s.close()


def honest_request(host, port):
    start = time.monotonic()
    try:
        with socket.create_connection((host, port), timeout=5) as s:
            s.sendall(b"GET /api/v1/scores HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        ok = data.startswith(b"HTTP/1.1 200")
    except OSError:
        ok = False
    elapsed = time.monotonic() - start
    return (elapsed if ok else 5.0), ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--slow", type=int, default=500)
    parser.add_argument("--requests", type=int, default=200)
    parser.add_argument("--interval", type=float, default=0.1)
    args = parser.parse_args()
    where = urllib.parse.urlparse(args.url)
    host, port = where.hostname, where.port
    stop = threading.Event()
    opened = [0]
    attacker = threading.Thread(target=slow_loop, args=(host, port, args.slow, stop, opened))
    attacker.start()
    time.sleep(3)
    times, failures = [], 0
    for _ in range(args.requests):
        elapsed, ok = honest_request(host, port)
        times.append(elapsed)
        failures += not ok
        time.sleep(args.interval)
    stop.set()
    attacker.join()
    times.sort()
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] * 1000
    print("slow connections opened %d (for %d held); honest requests %d: p50 %.1f ms, "
          "p95 %.1f ms, max %.1f ms, failed %d"
          % (opened[0], args.slow, len(times), pick(0.5), pick(0.95), times[-1] * 1000, failures))


if __name__ == "__main__":
    main()
