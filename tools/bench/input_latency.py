#!/usr/bin/env python3
"""Input latency of the real game: key presses sent through XTEST, matched
with the game's frame log (--frame-log), whose input_us column tells when
the earliest key event a frame sampled was taken from the X server.

    input_latency.py send COUNT SENT        (DISPLAY set, the game's window focused)
    input_latency.py report LOG SENT [--json]

`send` presses Down and Up in turn COUNT times (a press of 50 ms, then 30 to
90 ms apart, at random), moving the title menu's cursor between its first two
rows, and writes the monotonic time just before each key went down to SENT,
one a line in microseconds. `report` finds for each the first present that
sampled it (the first whose input_us is at or after it) and prints the time
from the key going down to the return of that present: median, 90th and 99th
percentile and largest, in milliseconds, and how many were never sampled.
"""
import ctypes
import json
import random
import statistics
import sys
import time

XK_UP, XK_DOWN = 0xFF52, 0xFF54


def send(count, sent_path):
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        print("input_latency.py: cannot open the display", file=sys.stderr)
        return 1
    keys = [x11.XKeysymToKeycode(display, XK_DOWN), x11.XKeysymToKeycode(display, XK_UP)]
    random.seed(1)
    times = []
    for i in range(count):
        key = keys[i % 2]
        times.append(time.monotonic_ns() // 1000)
        xtst.XTestFakeKeyEvent(display, key, 1, 0)
        x11.XFlush(display)
        time.sleep(0.05)
        xtst.XTestFakeKeyEvent(display, key, 0, 0)
        x11.XFlush(display)
        time.sleep(random.uniform(0.03, 0.09))
    x11.XCloseDisplay(display)
    with open(sent_path, "w") as out:
        out.write("".join("%d\n" % t for t in times))
    return 0


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(share * (len(ordered) - 1)))))]


def report(log_path, sent_path, as_json):
    with open(log_path) as log:
        header = log.readline().split()
        rows = [dict(zip(header, map(int, line.split()))) for line in log if line.strip()]
    if "input_us" not in header:
        print("input_latency.py: %s has no input_us column" % log_path, file=sys.stderr)
        return 2
    with open(sent_path) as sent:
        times = [int(line) for line in sent if line.strip()]
    latencies, unsampled = [], 0
    sampled = [r for r in rows if r["input_us"] > 0]
    at = 0
    for t in times:
        while at < len(sampled) and sampled[at]["input_us"] < t:
            at += 1
        # A key taken more than a frame and a half after it was sent is not
        # this one: it was lost, and a later key was found.
        if at == len(sampled) or sampled[at]["input_us"] - t > 25_000:
            unsampled += 1
            continue
        latencies.append((sampled[at]["mono_us"] - t) / 1000)
        at += 1
    if not latencies:
        print("input_latency.py: no key press was sampled", file=sys.stderr)
        return 1
    summary = {
        "keys": len(times),
        "unsampled": unsampled,
        "latency_ms": {
            "median": round(statistics.median(latencies), 2),
            "p90": round(percentile(latencies, 0.9), 2),
            "p99": round(percentile(latencies, 0.99), 2),
            "max": round(max(latencies), 2),
        },
    }
    if as_json:
        print(json.dumps(summary))
    else:
        l = summary["latency_ms"]
        print("key down -> present: median %.2f ms, p90 %.2f, p99 %.2f, max %.2f (%d keys, %d not sampled)"
              % (l["median"], l["p90"], l["p99"], l["max"], len(times), unsampled))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "send":
        return send(int(argv[1]), argv[2])
    if len(argv) >= 3 and argv[0] == "report":
        return report(argv[1], argv[2], "--json" in argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
