#!/usr/bin/env bash
# Fills a score table with N verified runs, in the schema the server makes
# (run the server on the database once first, or let score_table.sh do it;
# schema version 10 or later, for the runs' days):
# players of varied names (Latin, kana and kanji, 2 to 12 characters), scores
# 0 to 16000 about a bell around 5000 with many ties (a tenth of the rounds
# cut short below 800, and about 1 % at 0), runs about 3 s apart (10 M in a
# year) in an order that is not quite the ids', and the counts the server
# keeps made from them. Every tenth run was played on the daily challenge of
# the day it came (its ticket names the day: about 2,700 players a day at
# 10 M); the other runs have no ticket, which reading the table never needs.
# PostgreSQL with generate_series; or an SQLite file (slower, for a million
# or so).
#
#   fill_scores.sh postgresql://... N [PLAYERS]
#   fill_scores.sh scores.sqlite N [PLAYERS]
set -euo pipefail
where=$1
runs=$2
players=${3:-100000}
# The rules version the server ranks (src/replay: the replay's "rules 1").
rules=${HB_RULES:-1}

# A score: a bell about 5000 (Box-Muller), clamped to 0..16000; every tenth
# run is a round cut short, at a low score.
pgScore="LEAST(16000, GREATEST(0, CASE WHEN random() < 0.1 THEN floor(random() * 800) ELSE
  round(5000 + 2200 * sqrt(-2 * ln(1 - random())) * cos(2 * pi() * random())) END))::INTEGER"

# After the rows: the indexes of the table and of the players' runs, the
# counts the server keeps and each player's runs sent
# (times are all after 1970 here, so a plain division gives the week).
counts=$(
  cat <<'SQL'
CREATE INDEX runs_ranked ON runs(rules, score DESC, received_ms, id) WHERE state = 'verified';
CREATE INDEX runs_player ON runs(player_id, id);
CREATE INDEX runs_player_best ON runs(player_id, rules, score DESC, received_ms, id)
  WHERE state = 'verified';
CREATE INDEX runs_daily ON runs(rules, daily_day, score DESC, received_ms, id, player_id)
  WHERE state = 'verified' AND daily_day IS NOT NULL;
CREATE INDEX runs_player_daily ON runs(player_id, rules, daily_day, score DESC, received_ms, id)
  WHERE state = 'verified' AND daily_day IS NOT NULL;
UPDATE players SET runs_sent = (SELECT COUNT(*) FROM runs r WHERE r.player_id = players.id);
DELETE FROM score_counts;
INSERT INTO score_counts(rules, score, runs)
  SELECT rules, score, COUNT(*) FROM runs WHERE state = 'verified' GROUP BY rules, score;
DELETE FROM score_blocks;
INSERT INTO score_blocks(rules, block, runs)
  SELECT rules, score / 128, SUM(runs) FROM score_counts GROUP BY rules, score / 128;
DELETE FROM tie_counts;
INSERT INTO tie_counts(rules, score, week, runs)
  SELECT rules, score, received_ms / 604800000 AS week, COUNT(*) FROM runs
  WHERE state = 'verified' GROUP BY rules, score, week;
SQL
)

case "$where" in
postgresql://* | postgres://*)
  psql -v ON_ERROR_STOP=1 -q "$where" <<SQL
SET synchronous_commit = off;
SET maintenance_work_mem = '512MB';
BEGIN;
INSERT INTO players(name, name_key, token_hash, created_ms)
  SELECT n, lower(n), md5('token' || i), 1700000000000 + i
  FROM (SELECT i, (ARRAY['Potato', 'ポテト', '畑の', 'tomato_', 'Ｘ', 'かかし',
                         'a', 'Harvest', 'ジャガイモ王'])[1 + i % 9] || i AS n
        FROM generate_series(1, $players) i) p;
-- The runs' indexes are built once at the end, not row by row.
DROP INDEX IF EXISTS runs_ranked;
DROP INDEX IF EXISTS runs_player;
DROP INDEX IF EXISTS runs_player_best;
DROP INDEX IF EXISTS runs_daily;
DROP INDEX IF EXISTS runs_player_daily;
INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms, first_use,
                 state, score, max_combo, hit_rate, frames, rules, judged_ms, daily_day)
  SELECT (SELECT min(id) FROM players) + (i::BIGINT * 7919) % $players, i, 1, s, repeat('0 1 0 ', 40),
         at, TRUE, 'verified', s,
         (s / 100)::INTEGER, 40 + (s / 400)::INTEGER, 7300, $rules, 1700000000000 + i::BIGINT * 3153 + 6000,
         CASE WHEN i % 10 = 0 THEN at / 86400000 END
  FROM (SELECT i, $pgScore AS s, 1700000000000 + i::BIGINT * 3153 + (random() * 5000)::BIGINT AS at
        FROM generate_series(1, $runs) i) g;
-- Every tenth run a daily one: its ticket (of the run's own id) names the day.
INSERT INTO tickets(id, player_id, seed, issued_ms, daily_day)
  SELECT ticket_id, player_id, ticket_id, received_ms - 60000, daily_day
  FROM runs WHERE daily_day IS NOT NULL;
SELECT setval(pg_get_serial_sequence('tickets', 'id'), (SELECT MAX(id) FROM tickets));
$counts
COMMIT;
VACUUM (ANALYZE) runs;
VACUUM (ANALYZE) score_counts;
VACUUM (ANALYZE) score_blocks;
VACUUM (ANALYZE) tie_counts;
VACUUM (ANALYZE) players;
VACUUM (ANALYZE) tickets;
SQL
  ;;
*)
  # SQLite has no generate_series of its own here: a recursive CTE.
  sqlite3 "$where" <<SQL
PRAGMA journal_mode=WAL;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $players)
INSERT INTO players(name, name_key, token_hash, created_ms)
  SELECT p, lower(p), 'token' || i, 1700000000000 + i
  FROM (SELECT i, CASE i % 4 WHEN 0 THEN 'Potato' WHEN 1 THEN 'ポテト' WHEN 2 THEN '畑の'
                  ELSE 'Harvest' END || i AS p FROM n);
DROP INDEX IF EXISTS runs_ranked;
DROP INDEX IF EXISTS runs_player;
DROP INDEX IF EXISTS runs_player_best;
DROP INDEX IF EXISTS runs_daily;
DROP INDEX IF EXISTS runs_player_daily;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $runs),
g AS (SELECT i, MIN(16000, MAX(0, CASE WHEN abs(random()) % 10 = 0 THEN abs(random()) % 800
        ELSE 5000 + (abs(random()) % 2200) - (abs(random()) % 2200) + (abs(random()) % 2200)
             - (abs(random()) % 2200) END)) AS s FROM n)
INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms, first_use,
                 state, score, max_combo, hit_rate, frames, rules, judged_ms, daily_day)
  SELECT (SELECT min(id) FROM players) + (i * 7919) % $players, i, 1, s, '0 1 0',
         at, 1, 'verified', s, s / 100, 40 + s / 400,
         7300, $rules, 1700000000000 + i * 3153 + 6000, CASE WHEN i % 10 = 0 THEN at / 86400000 END
  FROM (SELECT i, s, 1700000000000 + i * 3153 + abs(random()) % 5000 AS at FROM g);
INSERT INTO tickets(id, player_id, seed, issued_ms, daily_day)
  SELECT ticket_id, player_id, ticket_id, received_ms - 60000, daily_day
  FROM runs WHERE daily_day IS NOT NULL;
$counts
COMMIT;
ANALYZE;
SQL
  ;;
esac
echo "fill_scores: $runs verified runs of $players players in $where"
