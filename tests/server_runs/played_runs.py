#!/usr/bin/env python3
"""Plays whole rounds with the real game binary, headless, on tickets of a
live score server, and submits them as the game does online: each player
registers, takes a ticket, plays one round on the ticket's seed (recorded
with --record, then named by the rules version), and sends it once the
server's clock says the round could have been played.

  played_runs.py URL GAME OFFSET_FILE WORK_DIR OUT_JSON NAME...

OUT_JSON gets the verified runs best first ({"name", "score", "run"}) and,
under "rejected", one run sent with a wrong score."""
import json
import sys
import time
import urllib.request

from game_rounds import round_replay

url, game, offset_file, work, out = sys.argv[1:6]
names = sys.argv[6:]


def call(path, body=None, token=None):
    data = json.dumps(body).encode() if body is not None else None
    request = urllib.request.Request(url + path, data=data, method="POST" if data else "GET")
    request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=30) as response:
        return json.load(response)


def play(name, period, wrong_score=False):
    token = call("/api/v1/players", {"name": name})["token"]
    ticket = call("/api/v1/tickets", {}, token)
    score, replay = round_replay(game, f"{work}/{period}-{int(wrong_score)}", ticket["seed"], period)
    with open(offset_file, "w") as f:
        f.write("200\n")  # the round has been played by now
    run = call("/api/v1/runs", {"ticket": ticket["ticket"], "round": 1,
                                "score": score + (1 if wrong_score else 0), "replay": replay}, token)
    with open(offset_file, "w") as f:
        f.write("0\n")
    for _ in range(200):
        verdict = call(f"/api/v1/runs/{run['run']}")
        if verdict["state"] != "pending":
            return {"name": name, "score": score, "run": run["run"], "state": verdict["state"],
                    "reason": verdict.get("reason")}
        time.sleep(0.05)
    raise SystemExit(f"run {run['run']} still pending")


played = [play(name, 9 + 2 * i) for i, name in enumerate(names)]
for run in played:
    if run["state"] != "verified":
        raise SystemExit(f"{run['name']}: {run['state']}: {run.get('reason')}")
rejected = play("wrong score", 30, wrong_score=True)
played.sort(key=lambda run: (-run["score"], run["run"]))
result = {"rows": played, "rejected": rejected["run"]}
with open(out, "w") as f:
    json.dump(result, f, ensure_ascii=False)
