// The tables of the score table, the same on SQLite and PostgreSQL but for a
// few types, and the pieces of SQL both backends share.
#pragma once

#include <string>

namespace hb::server {

struct SqlDialect {
  const char* key;        // an auto-numbered primary key
  const char* whole;      // a 64-bit whole number
  const char* truth;      // a true/false column
  const char* trueValue;  // its true
};

inline constexpr SqlDialect kSqlite{"INTEGER PRIMARY KEY", "INTEGER", "INTEGER", "1"};
inline constexpr SqlDialect kPostgres{"BIGSERIAL PRIMARY KEY", "BIGINT", "BOOLEAN", "TRUE"};

// The statements that take a database of version `version - 1` to `version`.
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
// The runs placed before run r in its table (its rank less one).
inline constexpr const char* kRunsBefore =
    "(SELECT COUNT(*) FROM runs o WHERE o.state = 'verified' AND o.rules = r.rules AND "
    "(o.score > r.score OR (o.score = r.score AND o.id < r.id)))";

// The detail of a run rejected when it is submitted.
const char* RejectionDetail(const std::string& reason);

}  // namespace hb::server
