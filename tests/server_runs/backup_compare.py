#!/usr/bin/env python3
"""Compares a score server on a restored backup with the one on the table
it was taken from, through their API and pages.

  backup_compare.py same URL RESTORED_URL
      every page and answer the same byte for byte: the table's API pages
      by offset and by cursor, the table's HTML pages, every run and
      player (API and page) and every replay
  backup_compare.py taken URL RESTORED_URL
      a copy taken under load: its runs have no gap and each has the
      verdict the source gave it (a run pending in the copy may have been
      judged since; only ranks move, as the source's table grew), later
      runs are not in it, and its table's ranks are its places; prints the
      copy's last run and how many were pending in it
  backup_compare.py judged URL RESTORED_URL LAST
      once the restored server has judged the runs pending in the copy (it
      waits for them):
      runs 1..LAST have the source's verdicts, and the restored table is
      the source's runs up to LAST, in the same order
  backup_compare.py last URL
      prints the id of the server's last run (ids have no gap)"""
import json
import sys
import time
import urllib.error
import urllib.request


def get(url, path):
    try:
        with urllib.request.urlopen(url + path, timeout=30) as response:
            return response.status, response.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


def run(url, i):
    status, body = get(url, f"/api/v1/runs/{i}")
    return json.loads(body) if status == 200 else None


def table(url):
    rows, offset = [], 0
    while True:
        page = json.loads(get(url, f"/api/v1/scores?limit=100&offset={offset}")[1])["scores"]
        rows += page
        offset += 100
        if len(page) < 100:
            return rows


def fail(why):
    raise SystemExit(f"FAIL: {why}")


def same(a, b):
    paths = []
    offset = 0
    while True:
        path = f"/api/v1/scores?limit=100&offset={offset}"
        paths.append(path)
        if len(json.loads(get(a, path)[1])["scores"]) < 100:
            break
        offset += 100
    after = None
    while True:
        path = "/api/v1/scores?limit=37" + (f"&after={after}" if after else "")
        paths.append(path)
        after = json.loads(get(a, path)[1])["next"]
        if not after:
            break
    paths += [f"/?offset={n}" for n in range(0, offset + 150, 50)]
    for kind in ("runs", "players"):
        i = 1
        while get(a, f"/api/v1/{kind}/{i}")[0] == 200:
            paths += [f"/api/v1/{kind}/{i}", f"/{kind}/{i}"]
            if kind == "runs":
                paths.append(f"/api/v1/runs/{i}/replay")
            i += 1
        paths.append(f"/api/v1/{kind}/{i}")  # the first that is not there
    for path in paths:
        if get(a, path) != get(b, path):
            fail(f"{path} differs on the restored server")
    print(f"{len(paths)} pages and answers the same byte for byte")


def taken(a, b):
    last, pending = 0, 0
    while (copy := run(b, last + 1)) is not None:
        last += 1
        source = run(a, last)
        if copy["state"] == "pending":
            pending += 1
            if copy["receivedMs"] != source["receivedMs"]:
                fail(f"run {last}: received at another time")
            continue
        copy.pop("rank"), source.pop("rank")
        if copy != source:
            fail(f"run {last}: {copy} in the copy, {source} in the source")
    if run(a, last + 1) is None:
        fail("the source has no run after the copy's last: not taken under load")
    rows = table(b)
    for place, row in enumerate(rows, 1):
        if row["rank"] != place or run(b, row["run"])["rank"] != place:
            fail(f"run {row['run']} at place {place} has rank {row['rank']}")
    print(json.dumps({"last": last, "pending": pending, "table": len(rows)}))


def judged(a, b, last):
    for i in range(1, last + 1):
        for _ in range(600):
            copy = run(b, i)
            if copy["state"] != "pending":
                break
            time.sleep(0.2)
        else:
            fail(f"run {i} still pending on the restored server")
        source = run(a, i)
        for r in (copy, source):
            r.pop("rank"), r.pop("judgedMs", None)
        if copy != source:
            fail(f"run {i}: {copy} on the restored server, {source} in the source")
    expected = [r for r in table(a) if r["run"] <= last]
    for place, row in enumerate(expected, 1):
        row["rank"] = place
    if table(b) != expected:
        fail("the restored table is not the source's runs up to the copy's last")
    print(f"runs 1..{last} judged as in the source; table of {len(expected)} the source's")


def last(url):
    high = 1
    while run(url, high) is not None:
        high *= 2
    low = high // 2  # there, or 0
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (middle, high) if run(url, middle) is not None else (low, middle)
    print(low)


if __name__ == "__main__":
    command, a, b = (sys.argv[1:4] + [None])[:3]
    if command == "last":
        last(a)
    elif command == "same":
        same(a, b)
    elif command == "taken":
        taken(a, b)
    else:
        judged(a, b, int(sys.argv[4]))
