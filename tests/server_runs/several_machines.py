#!/usr/bin/env python3
"""The players and the checks of tests/server_runs/several_machines.sh.

  several_machines.py load --url URL --sources A,B,... --runs N --rate R
                           --recorder COMMAND [--event AT NAME COMMAND]...
                           --out FILE
      simulated players, one per source address: each registers, then for
      each of its runs takes a ticket, has COMMAND (server_load --record)
      record a session for its seed (every tenth forged), sends it at its
      time (run i at i / R s) and watches its verdict as the page does.
      A request that fails (no answer, 502, 503, 504) is tried again every
      half second for up to a minute; one that takes more than 20 s counts
      as hung. The event's COMMAND runs when run AT is due. Writes what
      every run and request saw to FILE.
  several_machines.py limit --url URL --sources A,B,... --out FILE
      300 reads from one address (A) on 10 connections at once, then 160
      tickets of one player from four addresses (B...) on 4: nginx passes
      its bursts and rates, the rest are refused with 429.
  several_machines.py check --work DIR --db URL --psql PSQL
      the figures and the checks of the run in DIR (the exit status is 1 if
      one failed)."""
import argparse
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

from hostile_clients import requests_at_once

HUNG_S = 20  # a request with no answer in this long has hung
RETRY_S = 60  # how long a player keeps trying a request that fails


def now_ms():
    return int(time.time() * 1000)


class Player:
    def __init__(self, url, source, log):
        parsed = urllib.parse.urlsplit(url)
        self.host, self.port = parsed.hostname, parsed.port
        self.source = source
        self.token = None
        self.log = log

    def request(self, method, path, body=None, token=None, what=""):
        """(status, answer) of a request tried again while it fails for
        reasons that are not the request's own."""
        headers = {"Content-Type": "application/json"}
        if token or self.token:
            headers["Authorization"] = "Bearer " + (token or self.token)
        data = json.dumps(body).encode() if body is not None else None
        deadline = time.monotonic() + RETRY_S
        while True:
            started = time.monotonic()
            connection = http.client.HTTPConnection(self.host, self.port, timeout=HUNG_S,
                                                    source_address=(self.source, 0))
            error = None
            try:
                connection.request(method, path, body=data, headers=headers)
                response = connection.getresponse()
                status, answer = response.status, response.read()
                if status not in (502, 503, 504):
                    return status, json.loads(answer) if answer else None
                error = str(status)
            except TimeoutError:
                error = "hung"
            except (OSError, http.client.HTTPException) as e:
                error = type(e).__name__
            finally:
                connection.close()
            self.log.append({"ms": now_ms(), "what": what or f"{method} {path}", "error": error,
                             "took": round(time.monotonic() - started, 3)})
            if time.monotonic() > deadline:
                return None, None
            time.sleep(0.5)


class Recorders:
    """A few server_load --record processes, each used by one thread at a time."""

    def __init__(self, command, count):
        self.free = [subprocess.Popen(command.split(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      text=True) for _ in range(count)]
        self.lock = threading.Condition()

    def record(self, seed, kind):
        with self.lock:
            self.lock.wait_for(lambda: self.free)
            process = self.free.pop()
        try:
            process.stdin.write(f"{seed} {kind}\n")
            process.stdin.flush()
            return json.loads(process.stdout.readline())
        finally:
            with self.lock:
                self.free.append(process)
                self.lock.notify()

    def close(self):
        for process in self.free:
            process.stdin.close()
            process.wait()


def load(args):
    sources = args.sources.split(",")
    errors = []
    players = [Player(args.url, source, errors) for source in sources]
    tag = os.getpid()
    for i, player in enumerate(players):
        status, answer = player.request("POST", "/api/v1/players", {"name": f"p{tag}x{i}"}, what="register")
        if status != 201:
            raise SystemExit(f"registration {i}: {status} {answer}")
        player.token = answer["token"]
    recorders = Recorders(args.recorder, 6)
    results = [{} for _ in range(args.runs)]
    events = []
    lead = 5.0  # the ticket is taken and the round recorded this long before it is sent
    start = time.monotonic() + lead + 1

    def one(i):
        result = results[i]
        player = players[i % len(players)]
        forged = i % 10 == 9
        time.sleep(max(0.0, start + i / args.rate - lead - time.monotonic()))
        status, ticket = player.request("POST", "/api/v1/tickets", {}, what="ticket")
        if status != 201:
            result.update(failed=f"ticket: {status} {ticket}")
            return
        run = recorders.record(ticket["seed"], (i // 10) % 8 if forged else -1)
        result.update(ticket=ticket["ticket"], expected=run["expected"], player=i % len(players))
        # The "ticket" forgery: sent with another player's token.
        token = players[(i + 1) % len(players)].token if run["expected"] == "ticket" else None
        time.sleep(max(0.0, start + i / args.rate - time.monotonic()))
        result["sentMs"] = now_ms()
        body = {"ticket": ticket["ticket"], "round": 1, "score": run["score"], "replay": run["replay"]}
        status, answer = player.request("POST", "/api/v1/runs", body, token=token, what="run")
        result["acceptedMs"] = now_ms()
        if status != 202:
            result.update(failed=f"run: {status} {answer}")
            return
        result.update(run=answer["run"], state=answer["state"])
        deadline = time.monotonic() + 90
        while result["state"] == "pending" and time.monotonic() < deadline:
            time.sleep(0.5)
            status, answer = player.request("GET", f"/api/v1/runs/{result['run']}", what="verdict")
            if status == 200:
                result.update(state=answer["state"], reason=answer.get("reason") or "")
        result["seenMs"] = now_ms()

    def event(at, name, command):
        time.sleep(max(0.0, start + at / args.rate - time.monotonic()))
        began = now_ms()
        done = subprocess.run(command, shell=True, capture_output=True, text=True)
        events.append({"name": name, "at": at, "startMs": began, "endMs": now_ms(), "status": done.returncode,
                       "output": (done.stdout + done.stderr)[-500:]})
        print(f"load: {name} at run {at}: status {done.returncode} in {now_ms() - began} ms", file=sys.stderr)

    firing = [threading.Thread(target=event, args=(int(e[0]), e[1], e[2])) for e in args.event or []]
    for thread in firing:
        thread.start()
    began = now_ms()
    with ThreadPoolExecutor(max_workers=int(args.rate * 4) + 16) as pool:
        list(pool.map(one, range(args.runs)))
    for thread in firing:
        thread.join()
    recorders.close()
    with open(args.out, "w") as f:
        json.dump({"runs": results, "errors": errors, "events": events, "startMs": began,
                   "rate": args.rate}, f)
    failed = [r for r in results if "failed" in r]
    print(f"load: {len(results)} runs sent in {(now_ms() - began) / 1000:.1f} s, {len(errors)} failed requests"
          f" tried again, {len(failed)} runs given up", file=sys.stderr)
    return 1 if failed or any(e["status"] for e in events) else 0


def limit(args):
    """The address's limit (reads), then the player's (tickets, with one
    token from as many addresses as connections)."""
    parsed = urllib.parse.urlsplit(args.url)
    sources = args.sources.split(",")

    def connect(i):
        return http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=HUNG_S,
                                          source_address=(sources[i % len(sources)], 0))

    statuses, seconds = requests_at_once(lambda _: connect(0), "/api/v1/scores?limit=1", 10, 30)
    result = {"reads": {"sent": len(statuses), "passed": statuses.count(200), "refused": statuses.count(429),
                        "seconds": round(seconds, 2)}}
    player = Player(args.url, sources[1], [])
    status, answer = player.request("POST", "/api/v1/players", {"name": f"limit{os.getpid()}"})
    if status != 201:
        raise SystemExit(f"limit: registration {status} {answer}")
    headers = {"Authorization": "Bearer " + answer["token"], "Content-Type": "application/json"}
    statuses, seconds = requests_at_once(lambda i: connect(i + 1), "/api/v1/tickets", 4, 40, headers, "POST", b"{}")
    result["tickets"] = {"sent": len(statuses), "passed": statuses.count(201), "refused": statuses.count(429),
                         "seconds": round(seconds, 2)}
    with open(args.out, "w") as f:
        json.dump(result, f)
    return 0


FAILURES = []


def check(condition, what, detail=""):
    print(f"{'ok  ' if condition else 'FAIL'} {what}" + (f": {detail}" if detail else ""), flush=True)
    if not condition:
        FAILURES.append(what)


def percentile(values, q):
    values = sorted(values)
    return values[int(q * (len(values) - 1))] if values else 0


def sql_rows(psql, db, query):
    out = subprocess.run([psql, "-qAtX", "-F", "\t", "-d", db, "-c", query], check=True, capture_output=True,
                         text=True).stdout
    return [line.split("\t") for line in out.splitlines() if line]


def verdict_lines(path):
    """The verdict events of a JSON log: {run: count}."""
    counts = {}
    with open(path, errors="replace") as f:
        for line in f:
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            if entry.get("event") == "verdict":
                counts[entry["run"]] = counts.get(entry["run"], 0) + 1
    return counts


def metric_verdicts(path):
    total = 0
    with open(path) as f:
        for line in f:
            if line.startswith("hatakebuster_verdicts_total{"):
                total += int(float(line.split()[-1]))
    return total


def metric_requests(path, route):
    total = 0
    with open(path) as f:
        for line in f:
            if line.startswith("hatakebuster_http_requests_total{") and f'route="{route}"' in line:
                total += int(float(line.split()[-1]))
    return total


def check_run(args):
    work = args.work
    with open(f"{work}/load.json") as f:
        load = json.load(f)
    runs, errors, events = load["runs"], load["errors"], {e["name"]: e for e in load["events"]}
    sent = [r for r in runs if "run" in r]
    check(len(sent) == len(runs), "every run was sent and accepted", f"{len(sent)} of {len(runs)}")
    seconds = (max(r["sentMs"] for r in sent) - min(r["sentMs"] for r in sent)) / 1000
    check(len(sent) / max(seconds, 0.001) >= load["rate"] * 0.9, "sent at the rate asked",
          f"{len(sent) / max(seconds, 0.001):.1f} runs a second")
    hung = [e for e in errors if e["error"] == "hung"]
    check(not hung, f"no request hung (none without an answer in {HUNG_S} s)", f"{len(hung)}")
    for name in ("kill front1", "backup", "restart postgres", "kill worker1"):
        check(events.get(name, {}).get("status") == 0, f"event {name}", events.get(name, {}).get("output", "none"))

    # The database: every run of a ticket of the load has its verdict, once.
    rows = sql_rows(args.psql, args.db, "SELECT id, ticket_id, first_use, state, reason, flags, received_ms, "
                    "judged_ms FROM runs ORDER BY id")
    by_id = {int(r[0]): r for r in rows}
    pending = [r for r in rows if r[3] == "pending"]
    check(not pending, "no run left pending", f"{len(pending)}")
    first = {row[1]: row for row in rows if row[2] == "t"}
    wrong = []
    for r in sent:
        row = by_id.get(r["run"])
        if row is not None and row[4] == "reused":
            row = first.get(row[1])  # its answer was lost, and the player sent it again
        got = None if row is None else ("verified" if row[3] == "verified" else row[4])
        if got != r["expected"] or (r.get("state") != row[3] and by_id[r["run"]][4] != "reused"):
            wrong.append((r["run"], r["expected"], got, r.get("state")))
    check(not wrong, "every run has the verdict due, and the player saw it", f"{len(wrong)}: {wrong[:5]}")
    forged = [r for r in sent if r["expected"] != "verified"]
    check(forged and all(by_id[r["run"]][3] == "rejected" for r in forged), "every forged run rejected",
          f"{len(forged)} forged")
    tickets = {}
    for row in rows:
        if row[2] == "t":
            tickets[row[1]] = tickets.get(row[1], 0) + 1
    check(all(n == 1 for n in tickets.values()), "each ticket's round held by one run")
    # A run whose 202 was lost and sent again is held by the first: the second is
    # "reused" (there is one for each such loss), and the player was told of the first.
    reused = [row for row in rows if row[4] == "reused"]
    print(f"note {len(reused)} runs sent again after a lost answer (rejected as reused)")

    # The logs: one verdict line for each run, in the whole of the logs.
    lines = {}
    logs = sorted(f for f in os.listdir(work) if f.endswith(".log") and f.split(".")[0] in
                  ("front1", "front2", "worker1", "worker2", "front1again"))
    for name in logs:
        for run, n in verdict_lines(f"{work}/{name}").items():
            lines[run] = lines.get(run, 0) + n
    twice = [run for run, n in lines.items() if n > 1]
    missing = [i for i in by_id if i not in lines]
    check(not twice, "0 runs judged twice (two verdict lines)", f"{twice[:5]}")
    check(not missing, "the logs hold a verdict line for every run", f"{len(missing)} missing: {missing[:5]}")
    taken = sum(open(f"{work}/{name}", errors="replace").read().count("taken over") for name in logs)
    check(taken == 0, "no verdict found given by another worker", f"{taken}")

    # The figures: each live process counts the verdicts of its own log (a
    # front-end those given as a run arrived); the killed ones' are in their
    # logs alone. A worker that serves no /metrics has its log.
    counted_all = 0
    for name in ("front2", "front1again", "worker2"):
        path = f"{work}/{name}.after.metrics"
        if name == "worker2" and not os.path.getsize(path):
            print("note worker2 serves no /metrics in this build: its verdicts are in its log")
            continue
        counted = metric_verdicts(path)
        logged = sum(verdict_lines(f"{work}/{name}.log").values())
        counted_all += counted
        check(counted == logged, f"{name}'s /metrics counts the verdicts of its log", f"{counted} and {logged}")
    print(f"note {counted_all} verdicts in the live processes' /metrics, {len(lines)} runs in the logs,"
          f" {len(by_id)} in the database")

    # Times: submission to verdict, by the server's own clock, outside the
    # outage (PostgreSQL down and 10 s after it is back); the killed worker's
    # runs wait for their lease (10 s) within it.
    restart = events["restart postgres"]
    outage = (restart["startMs"], restart["endMs"] + 10000)
    quiet = [int(by_id[r["run"]][7]) - int(by_id[r["run"]][6]) for r in sent
             if by_id[r["run"]][3] != "pending" and r.get("expected") != "ticket" and
             not outage[0] <= int(by_id[r["run"]][6]) <= outage[1]]
    all_latency = [int(by_id[r["run"]][7]) - int(by_id[r["run"]][6]) for r in sent if r.get("expected") != "ticket"]
    p95 = percentile(quiet, 0.95)
    check(p95 <= 1000, "p95 submission to verdict <= 1 s outside the outage",
          f"p50 {percentile(quiet, 0.5)} ms, p95 {p95} ms, max {max(quiet)} ms of {len(quiet)} runs; "
          f"all runs: p95 {percentile(all_latency, 0.95)} ms, max {max(all_latency)} ms")
    # Errors: when players saw them, and how soon after PostgreSQL was back they stopped.
    failed = sorted(e["ms"] for e in errors)
    windows = [outage] + [(events[name]["startMs"], events[name]["startMs"] + 10000)
                          for name in ("kill front1", "kill worker1")]
    outside = [ms for ms in failed if not any(a <= ms <= b for a, b in windows)]
    check(not outside, "players saw errors only around the kills and the outage", f"{len(outside)} outside")
    # Recovery: once PostgreSQL is back, the last request that failed, and
    # the verdicts of the runs sent while it was down.
    after = [ms for ms in failed if ms >= restart["endMs"]]
    last_error = (max(after) - restart["endMs"]) / 1000 if after else 0
    during = [r for r in sent if restart["startMs"] <= r["sentMs"] <= restart["endMs"]]
    judged = (max(int(by_id[r["run"]][7]) for r in during) - restart["endMs"]) / 1000 if during else 0
    recovery = max(last_error, judged)
    check(during and recovery <= 10, "recovery <= 10 s after PostgreSQL is back",
          f"last failed request {last_error:.1f} s after, the last verdict of the {len(during)} runs sent "
          f"while it was down {judged:.1f} s after")
    kinds = {}
    for e in errors:
        kinds[e["error"]] = kinds.get(e["error"], 0) + 1
    down = (restart["endMs"] - restart["startMs"]) / 1000
    print(f"note failed requests, tried again: {kinds}; PostgreSQL down for {down:.1f} s")

    # The copy taken under load: its table is the source's as it was then.
    restored = args.db.rsplit("/", 1)[0] + "/restored"
    columns = ("id, player_id, ticket_id, round, claimed_score, md5(replay), received_ms, first_use, state, reason,"
               " detail, score, max_combo, hit_rate, frames, rules, judged_ms, flags")
    copy = sql_rows(args.psql, restored, f"SELECT {columns} FROM runs ORDER BY id")
    source = {r[0]: r for r in sql_rows(args.psql, args.db, f"SELECT {columns} FROM runs ORDER BY id")}
    differ = [c[0] for c in copy if (c if c[8] != "pending" else c[:8]) !=
              (source[c[0]] if c[8] != "pending" else source[c[0]][:8])]
    # Taken under load: runs came after it (and PostgreSQL's ids may have gaps).
    check(copy and not differ and all(c[0] in source for c in copy) and len(copy) < len(source),
          "the copy under load restores to the source's runs as they were then",
          f"{len(copy)} runs of {len(source)}, {sum(c[8] == 'pending' for c in copy)} pending in it, "
          f"{len(differ)} differ")
    player_columns = "id, name, name_key, token_hash, created_ms, hidden, banned"
    a = sql_rows(args.psql, restored, f"SELECT {player_columns} FROM players ORDER BY id")
    b = {r[0]: r for r in sql_rows(args.psql, args.db, f"SELECT {player_columns} FROM players ORDER BY id")}
    counts = sql_rows(args.psql, restored, "SELECT count(*) FROM players p WHERE runs_sent <> "
                      "(SELECT count(*) FROM runs r WHERE r.player_id = p.id)")
    check(a and all(b.get(r[0]) == r for r in a) and counts == [["0"]],
          "the copy's players are the source's, each with the count of its runs in the copy", f"{len(a)} of {len(b)}")
    a = sql_rows(args.psql, restored, "SELECT * FROM tickets ORDER BY id")
    b = {r[0]: r for r in sql_rows(args.psql, args.db, "SELECT * FROM tickets ORDER BY id")}
    check(a and all(b.get(r[0]) == r for r in a), "the copy's tickets are the source's", f"{len(a)} of {len(b)}")

    # The limits, across both front-ends: one address's reads, one player's
    # tickets from four addresses.
    with open(f"{work}/limit.json") as f:
        limits = json.load(f)
    for kind, route, burst, rate, what in (
            ("reads", "GET /api/v1/scores", 100, 20, "one address over nginx's limit"),
            ("tickets", "POST /api/v1/tickets", 60, 2, "one player's token over nginx's limit, from 4 addresses,")):
        lim = limits[kind]
        served = {name: metric_requests(f"{work}/{name}.after.metrics", route) -
                  metric_requests(f"{work}/{name}.before.metrics", route) for name in ("front1again", "front2")}
        allowed = burst + rate * lim["seconds"] + 2
        check(lim["passed"] <= allowed and lim["refused"] == lim["sent"] - lim["passed"] and lim["refused"] > 0,
              f"{what} is refused (429) past its burst and rate",
              f"{lim['passed']} passed, {lim['refused']} refused in {lim['seconds']} s")
        check(all(n > 0 for n in served.values()) and sum(served.values()) == lim["passed"],
              f"both front-ends served the {kind} passed", f"{served}")

    # What the table takes on disk, a row (with its indexes and the replay).
    sizes = {}
    for table in ("runs", "players", "tickets"):
        (size, count), = sql_rows(args.psql, args.db, f"SELECT pg_total_relation_size('{table}'), count(*) "
                                  f"FROM {table}")
        sizes[table] = round(int(size) / max(int(count), 1))
    print("note bytes a row, with its indexes: " + json.dumps(sizes))
    print("figures " + json.dumps({
        "runs": len(runs), "forged": len(forged), "ratePerSecond": round(len(sent) / max(seconds, 0.001), 1),
        "lost": len(runs) - len(sent) + len(pending), "judgedTwice": len(twice), "p95Ms": p95,
        "postgresDownS": down, "recoveryS": recovery, "failedRequests": len(errors), "hung": len(hung),
        "reused": len(reused), "backupRuns": len(copy)}))
    return 1 if FAILURES else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("load", "limit", "check"))
    parser.add_argument("--url")
    parser.add_argument("--sources")
    parser.add_argument("--source")
    parser.add_argument("--runs", type=int)
    parser.add_argument("--rate", type=float)
    parser.add_argument("--recorder")
    parser.add_argument("--event", nargs=3, action="append")
    parser.add_argument("--out")
    parser.add_argument("--work")
    parser.add_argument("--db")
    parser.add_argument("--psql")
    args = parser.parse_args()
    return {"load": load, "limit": limit, "check": check_run}[args.mode](args)


if __name__ == "__main__":
    sys.exit(main())
