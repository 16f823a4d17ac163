#!/usr/bin/env bash
# The score server's page in Debian's chromium (puppeteer-core, pinned in
# tests/package.json, no browser download): runs played by the real game binary
# and verified by the server are listed best first, with names shown as text
# (Japanese, markup), the verified badge, download and watch links; a run's
# page shows its state; then, with many more rows, the pages at 390 and 1280
# px (page_layout.mjs); screenshots are kept in build/server-page/.
#
#   page_in_browser.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../run/support/checks.bash
source "$here/../run/support/checks.bash"
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
shots="$build/server-page"
mkdir -p "$shots"
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/server.log" >&2; exit 1; }

# The tests' one npm project (tests/package.json), without install scripts.
(cd "$here/.." && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)

# A stand-in for the browser build, its page without the game: the pages
# link into it, and it says whose run it plays.
mkdir -p "$work/web"
cp "$here/../../web/index.html" "$here/../../web/"*.js "$here/../../web/"*.css "$work/web/"
echo 0 >"$work/offset"
StartServer server --db "$work/scores.sqlite" --web-root "$work/web" \
  --clock-offset-file "$work/offset" --slack 3600 --rate 0

python3 "$here/played_runs.py" "$url" "$build/hatakebuster" "$work/offset" "$work" "$work/expected.json" \
  "畑のポテト王" "<b>tom</b>&\"co\"'" "ｆｕｌｌ　ｗｉｄｔｈ" "plain" || fail "the runs were not played"
node "$here/page_check.mjs" "$url/" "$work/expected.json" "$shots" || fail "the page is not as expected"

# The pages at a phone's width and a desktop's, through a table of many
# pages: more verified runs of players with long and marked-up names,
# written as the server's own verdicts would count them.
python3 - "$work/scores.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
names = ["ｆｕｌｌ　ｗｉｄｔｈ　ジャガイモ王様", "<i>x</i>&amp;", "Harvest_of_Potato", "畑"]
for i, name in enumerate(names):
    db.execute("INSERT INTO players(name, name_key, token_hash, created_ms) VALUES (?, ?, ?, ?)",
               (name, "layout-%d" % i, "layout-token-%d" % i, 1766000000000 + i))
first = db.execute("SELECT MIN(id) FROM players WHERE name_key LIKE 'layout-%'").fetchone()[0]
for i in range(130):
    score = 6000 - (i * 37) % 3000
    db.execute("INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms,"
               " first_use, state, score, max_combo, hit_rate, frames, rules, judged_ms)"
               " VALUES (?, ?, 1, ?, 'x', ?, 1, 'verified', ?, ?, ?, 7300, 1, ?)",
               (first + i % 4, 100000 + i, score, 1766000000000 + i * 1000, score, i % 90, 40 + i % 50,
                1766000000000 + i * 1000 + 500))
# Days of the daily challenge before today, 20 of them, the longest name
# playing each: more than a page of past days, and a player's days.
for i in range(40):
    day = 20806 - i % 20
    ticket = db.execute("INSERT INTO tickets(player_id, seed, issued_ms, daily_day) VALUES (?, 5, ?, ?)",
                        (first + i % 2, day * 86400000 + i, day)).lastrowid
    score = 3000 + (i * 53) % 1000
    # A daily run carries its ticket's day, as the server's verdict writes it.
    db.execute("INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms,"
               " first_use, state, score, max_combo, hit_rate, frames, rules, judged_ms, daily_day)"
               " VALUES (?, ?, 1, ?, 'x', ?, 1, 'verified', ?, 10, 50, 7300, 1, ?, ?)",
               (first + i % 2, ticket, score, day * 86400000 + 1000 + i, score, day * 86400000 + 2000 + i,
                day))
db.execute("UPDATE players SET runs_sent = (SELECT COUNT(*) FROM runs r WHERE r.player_id = players.id)")
for table in ("score_counts", "score_blocks", "tie_counts"):
    db.execute("DELETE FROM " + table)
db.execute("INSERT INTO score_counts SELECT rules, score, COUNT(*) FROM runs WHERE state = 'verified' GROUP BY 1, 2")
db.execute("INSERT INTO score_blocks SELECT rules, score / 128, SUM(runs) FROM score_counts GROUP BY 1, 2")
db.execute("INSERT INTO tie_counts SELECT rules, score, received_ms / 604800000, COUNT(*) FROM runs"
           " WHERE state = 'verified' GROUP BY 1, 2, 3")
db.commit()
PY
python3 - "$url" "$work/layout.json" <<'PY'
import json, sys, urllib.request
url, out = sys.argv[1:]
get = lambda path: json.load(urllib.request.urlopen(url + path))
# The table's size, walked through the API's cursor pages.
total, page = 0, get("/api/v1/scores?limit=100")
while True:
    total += len(page["scores"])
    if page["next"] is None:
        break
    page = get("/api/v1/scores?limit=100&after=" + page["next"])
# The player of the longest name, with many runs: their best and its rank.
player = next(p for p in (get("/api/v1/players/%d" % i) for i in range(1, 100)) if p["name"] == "ｆｕｌｌ　ｗｉｄｔｈ　ジャガイモ王様")
best = player["best"]
json.dump({"total": total, "player": player["player"], "playerName": player["name"], "run": best["run"],
           "dailyDays": player["daily"]["daysPlayed"],
           "runName": player["name"], "best": best["score"], "bestRank": best["rank"]}, open(out, "w"))
PY
node "$here/page_layout.mjs" "$url/" "$work/layout.json" "$shots" || fail "the pages do not fit or walk"
echo "page_in_browser: screenshots in $shots"
