#!/usr/bin/env bash
# The real server's `admin` commands against a real SQLite file while the
# server serves it: flagged runs listed, runs and players hidden and shown
# (410 and out of the table, then back), a ban (403) and its end, a rename
# through the name rules, an export as JSON, a deletion that closes the
# table up with its counts exact, a revoked token, the audit of it all; and
# a table of command lines refused (status 2, one line) or naming nothing
# (status 1).
#
#   admin_commands.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=server.bash
source "$here/server.bash"
work=$(mktemp -d)
trap 'StopServers; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; tail -n 20 "$work/server.log"; exit 1; }

db=$work/scores.sqlite
server=$build/src/server/hatakebuster-server
StartServer server --db "$db" --workers 0 --rate 0
admin() { "$server" admin --db "$db" "$@"; }
status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
register() {
  curl -s -X POST -H 'Content-Type: application/json' -d "{\"name\":\"$1\"}" "$url/api/v1/players" |
    python3 -c 'import json, sys; b = json.load(sys.stdin); print(b["player"], b["token"])'
}
read -r alice aliceToken < <(register Alice)
read -r bob bobToken < <(register Bob)

# Verified runs written as a verdict would (the counts made from them as
# the schema's migration makes them): Alice's best is flagged.
python3 - "$db" "$alice" "$bob" <<'PY'
import sqlite3, sys
db, alice, bob = sqlite3.connect(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rows = [(alice, 900, 1000, "perfect_timing"), (bob, 700, 2000, ""), (alice, 700, 3000, ""),
        (bob, 200, 4000, "short_holds")]
for player, score, received, flags in rows:
    db.execute("INSERT INTO tickets(player_id, seed, issued_ms) VALUES (?, 7, ?)", (player, received))
    ticket = db.execute("SELECT MAX(id) FROM tickets").fetchone()[0]
    db.execute("INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms, "
               "first_use, state, score, rules, judged_ms, flags, held_state) "
               "VALUES (?, ?, 1, ?, 'the replay', ?, 1, 'verified', ?, 1, ?, ?, 'verified')",
               (player, ticket, score, received, score, received + 1, flags))
db.execute("INSERT INTO score_counts SELECT rules, score, COUNT(*) FROM runs "
           "WHERE state = 'verified' GROUP BY rules, score")
db.execute("INSERT INTO score_blocks SELECT rules, score / 128, COUNT(*) FROM runs "
           "WHERE state = 'verified' GROUP BY rules, score / 128")
db.execute("INSERT INTO tie_counts SELECT rules, score, received_ms / 604800000, COUNT(*) FROM runs "
           "WHERE state = 'verified' GROUP BY rules, score, received_ms / 604800000")
db.commit()
PY
# The table's run ids, best first.
table() {
  curl -s "$url/api/v1/scores?limit=100" |
    python3 -c 'import json, sys; print(" ".join(str(r["run"]) for r in json.load(sys.stdin)["scores"]))'
}
rank() { curl -s "$url/api/v1/runs/$1" | python3 -c 'import json, sys; print(json.load(sys.stdin)["rank"])'; }
countsExact() {
  python3 - "$db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
v = " FROM runs WHERE state = 'verified' GROUP BY "
for kept, made in [("SELECT rules, score, runs FROM score_counts ORDER BY 1, 2",
                    "SELECT rules, score, COUNT(*)" + v + "1, 2 ORDER BY 1, 2"),
                   ("SELECT rules, block, runs FROM score_blocks ORDER BY 1, 2",
                    "SELECT rules, score / 128, COUNT(*)" + v + "1, 2 ORDER BY 1, 2"),
                   ("SELECT rules, score, week, runs FROM tie_counts ORDER BY 1, 2, 3",
                    "SELECT rules, score, received_ms / 604800000, COUNT(*)" + v + "1, 2, 3 ORDER BY 1, 2, 3")]:
    a, b = db.execute(kept).fetchall(), db.execute(made).fetchall()
    if a != b: sys.exit(f"counts differ: {kept}: {a} != {b}")
PY
}
[ "$(table)" = "1 2 3 4" ] || fail "the table before: $(table)"

admin flagged >"$work/flagged"
[ "$(wc -l <"$work/flagged")" = 3 ] || fail "flagged: $(cat "$work/flagged")"
grep -qP "^1\t$alice\tAlice\t900\tperfect_timing\t1970-01-01T00:00:01Z\tverified$" "$work/flagged" ||
  fail "flagged: $(cat "$work/flagged")"

admin hide-run 1 --reason "a forged best" >/dev/null || fail "hide-run"
[ "$(status "$url/api/v1/runs/1")" = 410 ] || fail "a hidden run's answer"
curl -s "$url/runs/1" | grep -q "hidden by the moderators" || fail "a hidden run's page"
[ "$(table)" = "2 3 4" ] && [ "$(rank 2)" = 1 ] || fail "the table with run 1 hidden: $(table)"
countsExact || fail "counts after hide-run"
admin unhide-run 1 --reason "looked again" >/dev/null || fail "unhide-run"
[ "$(table)" = "1 2 3 4" ] && [ "$(rank 2)" = 2 ] || fail "run 1 shown again: $(table)"

admin hide-player "$alice" --reason "their name" >/dev/null || fail "hide-player"
[ "$(status "$url/players/$alice")" = 410 ] || fail "a hidden player's page"
curl -s "$url/players/$alice" | grep -q Alice && fail "a hidden player's page shows the name"
[ "$(table)" = "2 4" ] || fail "the table with Alice hidden: $(table)"
countsExact || fail "counts after hide-player"
admin unhide-player "$alice" --reason "renamed" >/dev/null || fail "unhide-player"
[ "$(table)" = "1 2 3 4" ] || fail "Alice shown again: $(table)"

ticket() { status -X POST -H "Authorization: Bearer $1" "$url/api/v1/tickets"; }
[ "$(ticket "$aliceToken")" = 201 ] || fail "a ticket before the ban"
admin ban "$alice" --reason "cheating" >/dev/null || fail "ban"
[ "$(ticket "$aliceToken")" = 403 ] || fail "a banned token's ticket"
admin unban "$alice" --reason "appeal" >/dev/null || fail "unban"
[ "$(ticket "$aliceToken")" = 201 ] || fail "a ticket after the ban"

admin rename "$bob" Robert --reason "asked to" >/dev/null || fail "rename"
curl -s "$url/api/v1/players/$bob" | grep -q '"name":"Robert"' || fail "the new name"
set +e
admin rename "$bob" ALICE --reason "taken" 2>"$work/err"; code=$?
set -e
[ "$code" = 1 ] && grep -q "the name is taken" "$work/err" || fail "a taken name: $code $(cat "$work/err")"

admin export "$alice" >"$work/alice.json" || fail "export"
python3 - "$work/alice.json" <<'PY' || fail "the export: $(cat "$work/alice.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["name"] == "Alice" and d["createdMs"] > 0, d
assert [r["run"] for r in d["runs"]] == [1, 3], d["runs"]
assert d["runs"][0]["flags"] == "perfect_timing" and d["runs"][0]["replay"] == "the replay"
assert d["runs"][0]["state"] == "verified" and d["runs"][0]["score"] == 900
assert [a["action"] for a in d["audit"]] == ["hide-player", "unhide-player", "ban", "unban"], d["audit"]
PY

admin delete "$alice" --reason "asked to be forgotten" >/dev/null || fail "delete"
[ "$(status "$url/api/v1/players/$alice")" = 404 ] || fail "a deleted player"
[ "$(status "$url/api/v1/runs/1/replay")" = 404 ] || fail "a deleted run's replay"
[ "$(table)" = "2 4" ] && [ "$(rank 2)" = 1 ] && [ "$(rank 4)" = 2 ] || fail "the table closed up: $(table)"
countsExact || fail "counts after delete"
[ "$(ticket "$aliceToken")" = 401 ] || fail "a deleted player's token"

admin revoke "$bob" >/dev/null || fail "revoke"
[ "$(ticket "$bobToken")" = 401 ] || fail "a revoked token"

admin audit >"$work/audit"
[ "$(wc -l <"$work/audit")" = 11 ] || fail "audit: $(cat "$work/audit")"
grep -qP "^20\d\d-\d\d-\d\dT[\d:]+Z\tdelete\tplayer $alice\tasked to be forgotten\t2 runs deleted$" "$work/audit" ||
  fail "the delete's line: $(cat "$work/audit")"
grep -qP "\trename\tplayer $bob\tasked to\tBob -> Robert$" "$work/audit" || fail "the rename's line"
echo "admin: flagged, hide/unhide, ban/unban, rename, export, delete, revoke, audit: ok"

# Command lines refused: status 2 and one line; a run, player or file that
# is not there: status 1.
while IFS='|' read -r want args; do
  eval "set -- $args"
  set +e
  "$server" admin "$@" >"$work/out" 2>"$work/err"
  code=$?
  set -e
  [ "$code" = "$want" ] || fail "admin $args: status $code, not $want: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q '^hatakebuster-server admin: ' "$work/err" ||
    fail "admin $args: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "admin $args printed: $(cat "$work/out")"
  echo "  admin $args -> $code: $(cat "$work/err")"
done <<EOF2
2|flagged
2|--db "$db"
2|--db "$db" frobnicate
2|--db "$db" hide-run --reason x
2|--db "$db" hide-run abc --reason x
2|--db "$db" hide-run 0 --reason x
2|--db "$db" hide-run -5 --reason x
2|--db "$db" hide-run 2
2|--db "$db" hide-run 2 --reason ""
2|--db "$db" hide-run 2 3 --reason x
2|--db "$db" flagged --reason x
2|--db "$db" ban 2 --reason
2|--db "$db" ban 2 --reason x --bogus
2|--db "$db" rename $bob --reason x
2|--db "$db" rename $bob " Bob" --reason x
1|--db "$db" hide-run 99999 --reason x
1|--db "$db" ban 99999 --reason x
1|--db "$db" export 99999
1|--db "$db" delete $alice --reason again
1|--db "$work/no-such.sqlite" flagged
EOF2
[ -e "$work/no-such.sqlite" ] && fail "a database file was made for a mistyped path"
"$server" admin --help | grep -q "hide-run RUN" || fail "admin --help"
echo "admin_commands: passed"
