"""Rounds played by the real game binary, headless, on a ticket's seed, as
the game records them online: for the tests that need verified runs.

  round_replay(GAME, FOLDER, SEED, PERIOD) -> (score, replay text)"""
import json
import os
import subprocess


def inputs(seed, period):
    """A player who starts, fires every `period` frames and leaves the results."""
    lines = ["2 +z", "3 -z"]
    for frame in range(400, 7700, period):
        lines += [f"{frame} +z", f"{frame + 1} -z"]
    lines += ["500 +up", "560 -up", "3000 +down", "3100 -down"]
    lines.sort(key=lambda line: int(line.split()[0]))
    # A round lasts about 7,600 frames from the title, depending on the play:
    # the replay runs well past it.
    return f"hatakebuster-replay 1\nseed {seed}\n" + "\n".join(lines) + "\nend 8200\n"


def round_replay(game, folder, seed, period):
    """Plays one round in FOLDER; returns its score and the replay as sent
    (version 3, naming the rules version)."""
    os.makedirs(folder, exist_ok=True)
    with open(f"{folder}/in.txt", "w") as f:
        f.write(inputs(seed, period))
    stats = subprocess.run([game, "--headless", "--stats", "--replay", "in.txt", "--record", "rec.txt"],
                           cwd=folder, check=True, capture_output=True, text=True).stdout
    with open(f"{folder}/rec.txt") as f:
        replay = f.read().replace("hatakebuster-replay 2\n", "hatakebuster-replay 3\nrules 1\n", 1)
    return json.loads(stats)["highScores"][0], replay
