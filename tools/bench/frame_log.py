#!/usr/bin/env python3
"""Sums up a frame log written by `hatakebuster --frame-log FILE`.

    frame_log.py LOG [--from N] [--json]

Looks at the presents from number N on (default 1: the first frame of the
game, after the loading picture) and prints:

  cpu        the main thread's processor time per present (the frame's
             update, drawing and presenting, with the frames skipped before
             it): median, 90th percentile and largest, in milliseconds;
  interval   the time from one present to the next: mean, and the
             deviation from what it should be (1/60 s for each frame it
             stands for, skipped ones included): 99th percentile of its size,
             and how many presents came over 20 and over 33 ms after the last;
  late       how long after its deadline a present was shown: 99th percentile;
             and, from logs that have it, of the two parts of that: how long
             after the deadline the loop woke (woke), and how long the window
             system took to show the picture from then (display);
  speed      the game's frames (shown and skipped) per second of wall time,
             against 60: 100 % is real time;
  skipped    how many frames ran without their picture.
"""
import json
import statistics
import sys

FRAME_US = 1_000_000 / 60


def percentile(values, share):
    if not values:
        return 0.0
    ordered = sorted(values)
    index = min(len(ordered) - 1, max(0, int(round(share * (len(ordered) - 1)))))
    return ordered[index]


def summarise(rows):
    cpu = [r["cpu_us"] / 1000 for r in rows]
    intervals, deviations = [], []
    for before, after in zip(rows, rows[1:]):
        interval = after["mono_us"] - before["mono_us"]
        intervals.append(interval / 1000)
        deviations.append(abs(interval - FRAME_US * (1 + after["skipped"])) / 1000)
    late = [max(0, r["late_us"]) / 1000 for r in rows[1:]]
    woke = [max(0, r["woke_us"]) / 1000 for r in rows[1:] if "woke_us" in r]
    display = [max(0, r["late_us"] - r["woke_us"]) / 1000 for r in rows[1:] if "woke_us" in r]
    frames = sum(1 + r["skipped"] for r in rows[1:])
    span = (rows[-1]["mono_us"] - rows[0]["mono_us"]) / 1e6 if len(rows) > 1 else 0
    return {
        "presents": len(rows),
        "cpu_ms": {
            "median": round(statistics.median(cpu), 3) if cpu else 0,
            "p90": round(percentile(cpu, 0.9), 3),
            "max": round(max(cpu), 3) if cpu else 0,
        },
        "interval_ms": {
            "mean": round(statistics.mean(intervals), 3) if intervals else 0,
            "p99_abs_deviation": round(percentile(deviations, 0.99), 3),
            "over_20": sum(1 for i in intervals if i > 20),
            "over_33": sum(1 for i in intervals if i > 33.4),
        },
        "late_ms_p99": round(percentile(late, 0.99), 3),
        "woke_ms_p99": round(percentile(woke, 0.99), 3) if woke else None,
        "display_ms_p99": round(percentile(display, 0.99), 3) if display else None,
        "speed_percent": round(100 * frames / (span * 60), 1) if span > 0 else 0,
        "skipped": sum(r["skipped"] for r in rows[1:]),
    }


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if argv else 2
    path, first, as_json = argv[0], 1, False
    rest = argv[1:]
    while rest:
        option = rest.pop(0)
        if option == "--from" and rest:
            first = int(rest.pop(0))
        elif option == "--json":
            as_json = True
        else:
            print(f"frame_log.py: unknown option {option}", file=sys.stderr)
            return 2
    with open(path) as log:
        header = log.readline().split()
        rows = [dict(zip(header, map(int, line.split()))) for line in log if line.strip()]
    rows = [r for r in rows if r["present"] >= first]
    if len(rows) < 2:
        print(f"frame_log.py: {path}: fewer than two presents from {first} on", file=sys.stderr)
        return 1
    summary = summarise(rows)
    if as_json:
        print(json.dumps(summary))
    else:
        c, i = summary["cpu_ms"], summary["interval_ms"]
        print(f"presents {summary['presents']} (from {first}), skipped {summary['skipped']}")
        print(f"cpu/present ms: median {c['median']}  p90 {c['p90']}  max {c['max']}")
        print(f"interval ms: mean {i['mean']}  p99 |deviation| {i['p99_abs_deviation']}  "
              f"over 20 ms {i['over_20']}  over 33 ms {i['over_33']}")
        parts = ""
        if summary["woke_ms_p99"] is not None:
            parts = f" (woke {summary['woke_ms_p99']}, display {summary['display_ms_p99']})"
        print(f"late p99 ms {summary['late_ms_p99']}{parts}  speed {summary['speed_percent']} %")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
