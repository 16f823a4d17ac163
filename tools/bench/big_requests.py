#!/usr/bin/env python3
"""Requests too big for the server, all at once, and how much each got in.

    big_requests.py HOST:PORT

Eight connections each send POST /api/v1/runs with a chunked body of
256 MB, and one sends GET / with 400 MB of 8 kB header lines, without a
token; each stops when the server closes its connection. Prints how many
bytes each sent before that. Watch the server's memory meanwhile, e.g.
with `ps -o rss= -p PID` in a loop.
"""
import socket
import sys
import threading


def chunked(host, port, sent):
    s = socket.create_connection((host, port))
    s.sendall(b"POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
    chunk = b"%x\r\n" % 65536 + b"a" * 65536 + b"\r\n"
    n = 0
    try:
        while n < 256 * 1024 * 1024:
            s.sendall(chunk)
            n += len(chunk)
    except OSError:
        pass
    sent.append(("chunked body", n))


def headers(host, port, sent):
    s = socket.create_connection((host, port))
    s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
    line = b"X-A: " + b"a" * 8000 + b"\r\n"
    n = 0
    try:
        while n < 400 * 1024 * 1024:
            s.sendall(line)
            n += len(line)
    except OSError:
        pass
    sent.append(("header lines", n))


def main():
    host, port = sys.argv[1].rsplit(":", 1)
    sent = []
    threads = [threading.Thread(target=chunked, args=(host, int(port), sent)) for _ in range(8)]
    threads.append(threading.Thread(target=headers, args=(host, int(port), sent)))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for what, n in sent:
        print("%s: %.1f MB sent before the server closed" % (what, n / 1048576))


if __name__ == "__main__":
    main()
