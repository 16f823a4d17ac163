// The tables of the score table, the same on SQLite and PostgreSQL but for a
// few types, and the pieces of SQL both backends share.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/storage.h"

namespace hb::server {

struct SqlDialect {
  const char* key;        // an auto-numbered primary key
  const char* whole;      // a 64-bit whole number
  const char* truth;      // a true/false column
  const char* trueValue;  // its true
};

inline constexpr SqlDialect kSqlite{"INTEGER PRIMARY KEY", "INTEGER", "INTEGER", "1"};
inline constexpr SqlDialect kPostgres{"BIGSERIAL PRIMARY KEY", "BIGINT", "BOOLEAN", "TRUE"};

// The statements that take a database of version `version - 1` to `version`:
// src/server/migrations/<version>_*.sql, built into the server, in the
// dialect's words; none past the last file.
std::string Migration(int version, const SqlDialect& dialect);

// The step that recomputes the players' name keys (RekeyNames in
// server/names.h): C++ after its SQL, which is none.
inline constexpr int kNameKeysVersion = 4;

// The columns of a run as RunRow holds them (runs r joined with players p),
// in RunRow's order.
inline constexpr const char* kRunColumns =
    "r.id, r.player_id, p.name, r.state, r.reason, r.detail, r.round, r.claimed_score, "
    "r.score, r.max_combo, r.hit_rate, r.frames, r.rules, r.received_ms, r.judged_ms";
inline constexpr int kRunColumnCount = 15;

// The SQL below numbers its parameters $1, $2...: PostgreSQL's way; the
// SQLite backend reads them as ?1, ?2...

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

// Where a page from an offset starts: just before the run found at that
// offset among the ties at `score` (its time received and id), or after all
// of them when none was found (the counts said more ties than there are).
ScoreCursor StartBefore(std::int32_t score,
                        std::optional<std::pair<std::int64_t, std::int64_t>> tie);

// Rows come from a database that may hold anything: a state this server
// does not write is shown as rejected, and only a verified run has a rank,
// at least 1.
void CheckRunRow(RunRow& row);

// The detail of a run rejected when it is submitted.
const char* RejectionDetail(const std::string& reason);

}  // namespace hb::server
