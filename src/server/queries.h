// The statements both backends run, in one text each wherever their SQL
// agrees; what only one backend says (SQLite's check of a ticket's round,
// PostgreSQL's SKIP LOCKED claim and its typed CASE) stays in its file.
// Parameters are numbered $1, $2...: PostgreSQL's way; the SQLite backend
// reads them as ?1, ?2..., its own spelling of the same numbers.
#pragma once

#include <string>

namespace hb::server {

// The version of the schema (schema.h) a database is at.
inline constexpr const char* kCreateSchemaVersion =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr const char* kSchemaVersionOf = "SELECT version FROM schema_version";
inline constexpr const char* kFirstSchemaVersion = "INSERT INTO schema_version VALUES (0)";
inline constexpr const char* kSetSchemaVersion = "UPDATE schema_version SET version = $1";

// Players: a new one, unless its name's key or token is taken (no row
// then); the player of a token, the one they registered with or a linked
// device's (schema version 9); every name, and a name's new key (the
// step of schema version 4).
inline constexpr const char* kCreatePlayer =
    "INSERT INTO players(name, name_key, token_hash, created_ms) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT DO NOTHING RETURNING id";
inline constexpr const char* kPlayerByTokenHash =
    "SELECT id FROM players WHERE token_hash = $1 "
    "UNION ALL SELECT player_id FROM devices WHERE token_hash = $1";
inline constexpr const char* kPlayerNames = "SELECT id, name, name_key FROM players";
inline constexpr const char* kSetNameKey = "UPDATE players SET name_key = $1 WHERE id = $2";

// Tickets: a new one, and one by its id.
inline constexpr const char* kCreateTicket =
    "INSERT INTO tickets(player_id, seed, issued_ms) VALUES ($1, $2, $3) RETURNING id";
inline constexpr const char* kTicketById =
    "SELECT id, player_id, seed, issued_ms, daily_day FROM tickets WHERE id = $1";

// A worker's verdict on its claimed run $10 (worker $11), which answers the
// run's time received and the state it is left in: the run of a hidden
// player is kept hidden, with its verdict held (schema version 7), and a
// daily ticket's run takes its day (schema version 10); a worker's renewal
// of its claim until $1.
inline constexpr const char* kFinishRun =
    "UPDATE runs SET state = CASE WHEN EXISTS (SELECT 1 FROM players p WHERE "
    "p.id = runs.player_id AND p.hidden = 1) THEN 'hidden' ELSE CAST($1 AS TEXT) END, "
    "held_state = $1, reason = $2, detail = $3, score = $4, max_combo = $5, "
    "hit_rate = $6, frames = $7, rules = $8, judged_ms = $9, lease_until_ms = 0, "
    "daily_day = (SELECT t.daily_day FROM tickets t WHERE t.id = runs.ticket_id) "
    "WHERE id = $10 AND worker = $11 AND state = 'pending' RETURNING received_ms, state";
inline constexpr const char* kHoldRun =
    "UPDATE runs SET lease_until_ms = $1 "
    "WHERE id = $2 AND worker = $3 AND state = 'pending' RETURNING id";

// A run's replay (none for a hidden run); the number of runs in state $1.
inline constexpr const char* kRunReplay =
    "SELECT replay FROM runs WHERE id = $1 AND state <> 'hidden'";
inline constexpr const char* kCountRuns = "SELECT COUNT(*) FROM runs WHERE state = $1";
inline constexpr const char* kPendingQueue =
    "SELECT COUNT(*), COALESCE(MIN(received_ms), 0) FROM runs WHERE state = 'pending'";

// The columns of a run as RunRow holds them (runs r joined with players p),
// in RunRow's order.
inline constexpr const char* kRunColumns =
    "r.id, r.player_id, p.name, r.state, r.reason, r.detail, r.round, r.claimed_score, "
    "r.score, r.max_combo, r.hit_rate, r.frames, r.rules, r.received_ms, r.judged_ms";
inline constexpr int kRunColumnCount = 15;

// Verified runs are counted by score (score_counts) and by block of 128
// scores (score_blocks, block = score / 128, truncated as SQL divides: a
// block of a higher score is never lower). The count of the scores above one
// is then at most ~130 rows, whatever the range of the scores.

// The verified runs of rules `rules` at scores above `score` (SQL
// expressions), from the blocks above its block and the scores above it in
// its own block (an index range: the bound is the block's end for scores of
// 0 and up, and wider below 0, where the equality decides).
inline std::string RunsAbove(const std::string& rules, const std::string& score) {
  const std::string block = "(" + score + ") / 128";
  return "((SELECT COALESCE(SUM(b.runs), 0) FROM score_blocks b WHERE b.rules = " + rules +
         " AND b.block > " + block +
         ") + (SELECT COALESCE(SUM(c.runs), 0) FROM score_counts c WHERE c.rules = " + rules +
         " AND c.score > " + score + " AND c.score <= " + block +
         " * 128 + 127 AND c.score / 128 = " + block + "))";
}

// Ties are counted too, by score and week received (tie_counts, week =
// received_ms / 604800000 rounded down): the ties received before a run are
// the counts of the weeks before its week and the runs of its own week.
// The first millisecond of the week of `received` (an SQL expression).
inline std::string WeekStart(const std::string& received) {
  const std::string ms = "CAST(" + received + " AS BIGINT)";
  return "(" + ms + " - (((" + ms + " % 604800000) + 604800000) % 604800000))";
}

// The verified ties of a place (SQL expressions) received before it, or at
// it when `upTo`: one range of tie_counts and one of runs_ranked.
inline std::string TiesBefore(const std::string& rules, const std::string& score,
                              const std::string& received, const std::string& id, bool upTo) {
  return "((SELECT COALESCE(SUM(t.runs), 0) FROM tie_counts t WHERE t.rules = " + rules +
         " AND t.score = " + score + " AND t.week < " + WeekStart(received) +
         " / 604800000) + (SELECT COUNT(*) FROM runs o WHERE o.state = 'verified' AND o.rules = " +
         rules + " AND o.score = " + score + " AND o.received_ms >= " + WeekStart(received) +
         " AND (o.received_ms, o.id) " + (upTo ? "<=" : "<") + " (" + received + ", " + id + ")))";
}

// The verified runs placed before run r in its table (its rank less one):
// the runs at higher scores, and the ties received before it (ties go by the
// time received, then by id).
inline const std::string kRunsBefore =
    "(" + RunsAbove("r.rules", "r.score") + " + " +
    TiesBefore("r.rules", "r.score", "r.received_ms", "r.id", false) + ")";

// The same for a place in the table of rules $1: the runs at or before
// (score $2, received $3, id $4).
inline const std::string kRunsUpTo =
    "SELECT " + RunsAbove("$1", "$2") + " + " + TiesBefore("$1", "$2", "$3", "$4", true);

// The first page of the table of rules $1, $2 rows.
inline const std::string kFirstPage = std::string("SELECT ") + kRunColumns +
                                      " "
                                      "FROM runs r JOIN players p ON p.id = r.player_id "
                                      "WHERE r.state = 'verified' AND r.rules = $1 "
                                      "ORDER BY r.score DESC, r.received_ms, r.id LIMIT $2";

// $5 rows of the table of rules $1 after (score $2, received $3, id $4): the
// rest of that score's ties, then the lower scores; each one range of
// runs_ranked.
inline const std::string kPageAfter =
    std::string("SELECT ") + kRunColumns +
    " "
    "FROM (SELECT id FROM (SELECT id FROM runs WHERE state = 'verified' AND rules = $1 AND "
    "  score = $2 AND (received_ms, id) > ($3, $4) ORDER BY received_ms, id LIMIT $5) tied "
    "  UNION ALL "
    "  SELECT id FROM (SELECT id FROM runs WHERE state = 'verified' AND rules = $1 AND "
    "  score < $2 ORDER BY score DESC, received_ms, id LIMIT $5) lower) k "
    "JOIN runs r ON r.id = k.id JOIN players p ON p.id = r.player_id "
    "ORDER BY r.score DESC, r.received_ms, r.id LIMIT $5";

// The block of scores in which place $2 (0 for the first) of the table of
// rules $1 falls, and how many runs come before that block; no row past the
// table.
inline constexpr const char* kBlockAtPlace =
    "SELECT block, before FROM (SELECT block, runs, "
    "  SUM(runs) OVER (ORDER BY block DESC ROWS UNBOUNDED PRECEDING) - runs AS before "
    "  FROM score_blocks WHERE rules = $1) t "
    "WHERE before + runs > $2 ORDER BY block DESC LIMIT 1";

// The score in block $2 at which place $3 of that block falls, and how many
// runs of the block come before that score.
inline constexpr const char* kScoreAtPlace =
    "SELECT score, before FROM (SELECT score, runs, "
    "  SUM(runs) OVER (ORDER BY score DESC ROWS UNBOUNDED PRECEDING) - runs AS before "
    "  FROM score_counts WHERE rules = $1 AND score >= $2 * 128 - 127 AND "
    "  score <= $2 * 128 + 127 AND score / 128 = $2) t "
    "WHERE before + runs > $3 ORDER BY score DESC LIMIT 1";

// The week in which place $3 of the ties at score $2 of rules $1 falls, and
// how many of the ties come before that week.
inline constexpr const char* kWeekAtPlace =
    "SELECT week, before FROM (SELECT week, runs, "
    "  SUM(runs) OVER (ORDER BY week ROWS UNBOUNDED PRECEDING) - runs AS before "
    "  FROM tie_counts WHERE rules = $1 AND score = $2) t "
    "WHERE before + runs > $3 ORDER BY week LIMIT 1";

// The run at place $4 among the ties at score $2 of rules $1 received from
// week $3 on.
inline constexpr const char* kTieAtPlace =
    "SELECT received_ms, id FROM runs WHERE state = 'verified' AND rules = $1 AND score = $2 "
    "AND received_ms >= CAST($3 AS BIGINT) * 604800000 ORDER BY received_ms, id LIMIT 1 OFFSET $4";

// One more verified run at score $2 of rules $1: its score's count and its
// block's.
inline constexpr const char* kCountVerified =
    "INSERT INTO score_counts(rules, score, runs) VALUES ($1, $2, 1) "
    "ON CONFLICT (rules, score) DO UPDATE SET runs = score_counts.runs + 1";
inline constexpr const char* kCountVerifiedBlock =
    "INSERT INTO score_blocks(rules, block, runs) VALUES ($1, $2 / 128, 1) "
    "ON CONFLICT (rules, block) DO UPDATE SET runs = score_blocks.runs + 1";
// And its tie's count, for a run received at $3.
inline const std::string kCountVerifiedTie =
    "INSERT INTO tie_counts(rules, score, week, runs) VALUES ($1, $2, " + WeekStart("$3") +
    " / 604800000, 1) ON CONFLICT (rules, score, week) DO UPDATE SET runs = tie_counts.runs + 1";

// Run $1 and its place (kRunsBefore), in one statement: one snapshot.
inline const std::string kRunWithPlace = std::string("SELECT ") + kRunColumns + ", " + kRunsBefore +
                                         " FROM runs r JOIN players p ON p.id = r.player_id "
                                         "WHERE r.id = $1";

// How judged run $1 was played and its flags ($2), written with its verdict
// and read with the run: the figures ($3...) in PlayStats' order.
inline constexpr const char* kSetRunPlay =
    "UPDATE runs SET flags = $2, play_frames = $3, presses = $4, peak_presses = $5, "
    "holds = $6, shortest_hold = $7, median_hold = $8, matched_hits = $9, reactions = $10, "
    "median_reaction = $11, reaction_p5 = $12, first_chance_hits = $13 WHERE id = $1";
inline constexpr const char* kRunPlay =
    "SELECT flags, play_frames, presses, peak_presses, holds, shortest_hold, median_hold, "
    "matched_hits, reactions, median_reaction, reaction_p5, first_chance_hits "
    "FROM runs WHERE id = $1";

// Standing (schema version 6): a player's row, best run and runs; the page
// before a place; the table's size.

// Player $1: id, name, when registered, runs sent, the verified runs of
// the table of rules $2 (kTableSize), and whether the player is hidden.
inline constexpr const char* kPlayerById =
    "SELECT id, name, created_ms, runs_sent, (SELECT COALESCE(SUM(runs), 0) FROM score_blocks "
    "WHERE rules = $2), hidden FROM players WHERE id = $1";
// One more run sent by player $1 (in the transaction that stores it).
inline constexpr const char* kCountRunSent =
    "UPDATE players SET runs_sent = runs_sent + 1 WHERE id = $1";

// The best verified run of player $1 in the table of rules $2, and its place
// (kRunsBefore): one range of runs_player_best.
inline const std::string kPlayerBest =
    std::string("SELECT ") + kRunColumns + ", " + kRunsBefore +
    " FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = (SELECT b.id FROM runs b "
    "WHERE b.player_id = $1 AND b.rules = $2 AND b.state = 'verified' "
    "ORDER BY b.score DESC, b.received_ms, b.id LIMIT 1)";

// $3 runs of player $1 of id below $2, newest first: one range of runs_player.
inline const std::string kPlayerRuns = std::string("SELECT ") + kRunColumns +
                                       " FROM runs r JOIN players p ON p.id = r.player_id "
                                       "WHERE r.player_id = $1 AND r.id < $2 "
                                       "ORDER BY r.id DESC LIMIT $3";

// $5 rows of the table of rules $1 before (score $2, received $3, id $4),
// the nearest first: the ties received before it, then the higher scores;
// each one range of runs_ranked, read backwards.
inline const std::string kPageBefore =
    std::string("SELECT ") + kRunColumns +
    " "
    "FROM (SELECT id FROM (SELECT id FROM runs WHERE state = 'verified' AND rules = $1 AND "
    "  score = $2 AND (received_ms, id) < ($3, $4) ORDER BY received_ms DESC, id DESC LIMIT $5) "
    "  tied UNION ALL "
    "  SELECT id FROM (SELECT id FROM runs WHERE state = 'verified' AND rules = $1 AND "
    "  score > $2 ORDER BY score, received_ms DESC, id DESC LIMIT $5) higher) k "
    "JOIN runs r ON r.id = k.id JOIN players p ON p.id = r.player_id "
    "ORDER BY r.score, r.received_ms DESC, r.id DESC LIMIT $5";

// $5 rows each way about the place (score $2, received $3, id $4) of the
// table of rules $1, the place itself left out, in no order: the ranges of
// kPageBefore and kPageAfter in one statement.
inline const std::string kRowsAbout =
    "SELECT * FROM (" + kPageBefore + ") above UNION ALL SELECT * FROM (" + kPageAfter + ") below";

// The verified runs of rules $1.
inline constexpr const char* kTableSize =
    "SELECT COALESCE(SUM(runs), 0) FROM score_blocks WHERE rules = $1";

// The daily challenge (schema version 8): a ticket of day $4; the secret the
// days' seeds come from, kept once.
inline constexpr const char* kCreateDailyTicket =
    "INSERT INTO tickets(player_id, seed, issued_ms, daily_day) VALUES ($1, $2, $3, $4) "
    "RETURNING id";
inline constexpr const char* kKeepDailySecret =
    "INSERT INTO daily_secret(id, secret) VALUES (1, $1) ON CONFLICT DO NOTHING";
inline constexpr const char* kDailySecret = "SELECT secret FROM daily_secret WHERE id = 1";

// The verified runs of rules $2 on the tickets of the challenge's days (the
// condition on the day is `days`), each with its day and its place among
// the runs of the same `per` (the best first), as run r.
inline std::string DailyRuns(const std::string& days, const std::string& per) {
  return "(SELECT b.*, t.daily_day AS day, ROW_NUMBER() OVER (PARTITION BY " + per +
         " ORDER BY b.score DESC, b.received_ms, b.id) AS place FROM runs b JOIN tickets t ON "
         "t.id = b.ticket_id WHERE " +
         days + " AND b.state = 'verified' AND b.rules = $2) r";
}

// Day $1's table of rules $2, $3 rows: each player's best run.
inline const std::string kDailyTable = std::string("SELECT ") + kRunColumns + " FROM " +
                                       DailyRuns("t.daily_day = $1", "t.daily_day, b.player_id") +
                                       " JOIN players p ON p.id = r.player_id WHERE r.place = 1 "
                                       "ORDER BY r.score DESC, r.received_ms, r.id LIMIT $3";

// The $3 latest days before day $1 with a verified run of rules $2: the
// days of the tickets walked down their index one day at a time (one probe
// a day, however many runs a day has), each tried for a verified run.
inline constexpr const char* kDailyDaysBefore =
    "WITH RECURSIVE d(day) AS (SELECT MAX(daily_day) FROM tickets WHERE daily_day < $1 "
    "UNION ALL SELECT (SELECT MAX(u.daily_day) FROM tickets u WHERE u.daily_day < d.day) "
    "FROM d WHERE d.day IS NOT NULL) "
    "SELECT d.day FROM d WHERE d.day IS NOT NULL AND EXISTS (SELECT 1 FROM tickets u JOIN "
    "runs v ON v.ticket_id = u.id WHERE u.daily_day = d.day AND v.state = 'verified' AND "
    "v.rules = $2) ORDER BY d.day DESC LIMIT $3";

// The winners of the $3 latest days before day $1 (rules $2), latest first:
// only those days' runs are ranked.
inline const std::string kDailyWinners =
    std::string("SELECT ") + kRunColumns + ", r.day FROM " +
    DailyRuns(std::string("t.daily_day IN (") + kDailyDaysBefore + ")", "t.daily_day") +
    " JOIN players p ON p.id = r.player_id WHERE r.place = 1 ORDER BY r.day DESC LIMIT $3";

// Player $1's best run of rules $2 on each of the $4 latest days before day
// $3 they played, latest first, with its day and its rank that day: one
// more than the players with a better run on it (by the order of the day's
// table), whose best is then better too. The player's days are one range of
// runs_player_daily, read for the ids alone; each day's better runs one
// range of runs_daily (schema version 10).
inline const std::string kPlayerDailyResults =
    std::string("SELECT ") + kRunColumns +
    ", r.daily_day, 1 + (SELECT COUNT(DISTINCT o.player_id) FROM runs o WHERE o.rules = $2 AND "
    "o.daily_day = r.daily_day AND o.state = 'verified' AND o.score >= r.score AND "
    "o.player_id <> r.player_id AND (o.score > r.score OR (o.received_ms, o.id) < "
    "(r.received_ms, r.id))) "
    "FROM (SELECT id FROM (SELECT b.id, b.daily_day, ROW_NUMBER() OVER (PARTITION BY "
    "b.daily_day ORDER BY b.score DESC, b.received_ms, b.id) AS place FROM runs b WHERE "
    "b.player_id = $1 AND b.rules = $2 AND b.state = 'verified' AND b.daily_day IS NOT NULL "
    "AND b.daily_day < $3) d WHERE d.place = 1 ORDER BY d.daily_day DESC LIMIT $4) k "
    "JOIN runs r ON r.id = k.id JOIN players p ON p.id = r.player_id ORDER BY r.daily_day DESC";
// The days on which player $1 has a verified run of the challenge: how
// many, and the $2 latest.
inline constexpr const char* kPlayerDailyDayCount =
    "SELECT COUNT(DISTINCT daily_day) FROM runs WHERE player_id = $1 AND state = 'verified' AND "
    "daily_day IS NOT NULL";
inline constexpr const char* kPlayerDailyDays =
    "SELECT DISTINCT daily_day FROM runs WHERE player_id = $1 AND state = 'verified' AND "
    "daily_day IS NOT NULL ORDER BY daily_day DESC LIMIT $2";

}  // namespace hb::server
