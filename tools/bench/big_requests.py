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


def flood(host, port, head, piece, total, what, sent):
    """Sends `head`, then `piece` again and again up to `total` bytes or until
    the server closes the connection; notes how much went out."""
    s = socket.create_connection((host, port))
    s.sendall(head)
    n = 0
    try:
        while n < total:
            s.sendall(piece)
            n += len(piece)
    except OSError:
        pass
    sent.append((what, n))


def chunked(host, port, sent):
    flood(host, port, b"POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
          b"%x\r\n" % 65536 + b"a" * 65536 + b"\r\n", 256 * 1024 * 1024, "chunked body", sent)


def headers(host, port, sent):
    flood(host, port, b"GET / HTTP/1.1\r\nHost: x\r\n", b"X-A: " + b"a" * 8000 + b"\r\n",
          400 * 1024 * 1024, "header lines", sent)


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
