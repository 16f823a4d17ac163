// The tables of the score table, the same on SQLite and PostgreSQL but for a
// few types (the statements are in queries.h), and what both backends do
// with the rows they read.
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

// Where a page from an offset starts: just before the run found at that
// offset among the ties at `score` (its time received and id), or after all
// of them when none was found (the counts said more ties than there are).
ScoreCursor StartBefore(std::int32_t score,
                        std::optional<std::pair<std::int64_t, std::int64_t>> tie);

// Rows come from a database that may hold anything: a state this server
// does not write is shown as rejected, and only a verified run has a rank,
// at least 1.
void CheckRunRow(RunRow& row);

// Standing: what both backends make of the rows of ScoresBefore and
// ScoresAround.

// The place of a row, and the place just before it (ids are whole numbers:
// up to one id less is before the run itself).
ScoreCursor CursorOf(const RunRow& row);
ScoreCursor JustBefore(const ScoreCursor& place);
// Rows read nearest first going up the table (kPageBefore), `placesBefore`
// runs placed before the first of them: made best first, ranked and checked.
std::vector<RunRow> RowsBefore(std::vector<RunRow> nearestFirst, std::int64_t placesBefore);
// The run (ranked) and the rows about it (kRowsAbout, in any order): ranked
// from the run's rank, `limit` rows in all at most, the run in the middle,
// or as near it as the rows allow.
ScoresAroundRun AroundRun(RunRow run, std::vector<RunRow> about, std::int64_t limit);

// The detail of a run rejected when it is submitted.
const char* RejectionDetail(const std::string& reason);

}  // namespace hb::server
