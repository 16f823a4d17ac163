#!/usr/bin/env python3
"""A burst of new clients: N connect at once and ask once each.

    connect_burst.py HOST:PORT [N]

Each of N (default 300) threads connects, sends GET /api/v1/scores with
Connection: close and reads the answer; prints the 50th and 95th
percentiles, the slowest, and how many took over a second (a connection
that found the listen queue full waits for the SYN to be sent again, 1 s).
"""
import socket
import sys
import threading
import time


def main():
    host, port = sys.argv[1].rsplit(":", 1)
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    times = []

    def one():
        start = time.monotonic()
        try:
            with socket.create_connection((host, int(port)), timeout=5) as s:
                s.sendall(b"GET /api/v1/scores HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                while s.recv(65536):
                    pass
            times.append(time.monotonic() - start)
        except OSError:
            times.append(5.0)

    threads = [threading.Thread(target=one) for _ in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    times.sort()
    pick = lambda q: times[min(len(times) - 1, int(q * len(times)))] * 1000
    print("%d at once: p50 %.1f ms, p95 %.1f ms, max %.1f ms, over 1 s: %d"
          % (count, pick(0.5), pick(0.95), times[-1] * 1000, sum(t > 1 for t in times)))


if __name__ == "__main__":
    main()
