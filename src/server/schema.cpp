#include "server/schema.h"

#include <limits>
#include <string_view>

namespace hb::server {

std::string Migration(int version, const SqlDialect& d) {
  const std::string key = d.key;
  const std::string whole = d.whole;
  switch (version) {
    case 1:
      return "CREATE TABLE players ("
             "  id " +
             key +
             ","
             "  name TEXT NOT NULL,"
             "  name_key TEXT NOT NULL UNIQUE,"
             "  token_hash TEXT NOT NULL UNIQUE,"
             "  created_ms " +
             whole +
             " NOT NULL);"
             "CREATE TABLE tickets ("
             "  id " +
             key +
             ","
             "  player_id " +
             whole +
             " NOT NULL REFERENCES players(id),"
             "  seed " +
             whole +
             " NOT NULL,"
             "  issued_ms " +
             whole +
             " NOT NULL);"
             "CREATE TABLE runs ("
             "  id " +
             key +
             ","
             "  player_id " +
             whole +
             " NOT NULL REFERENCES players(id),"
             "  ticket_id " +
             whole +
             " NOT NULL,"
             "  round INTEGER NOT NULL,"
             "  claimed_score " +
             whole +
             " NOT NULL,"
             "  replay TEXT NOT NULL,"
             "  received_ms " +
             whole +
             " NOT NULL,"
             "  first_use " +
             d.truth +
             " NOT NULL,"
             "  state TEXT NOT NULL,"
             "  reason TEXT NOT NULL DEFAULT '',"
             "  detail TEXT NOT NULL DEFAULT '',"
             "  score INTEGER NOT NULL DEFAULT 0,"
             "  max_combo INTEGER NOT NULL DEFAULT 0,"
             "  hit_rate INTEGER NOT NULL DEFAULT 0,"
             "  frames INTEGER NOT NULL DEFAULT 0,"
             "  rules INTEGER NOT NULL DEFAULT 0,"
             "  worker TEXT,"
             "  lease_until_ms " +
             whole +
             " NOT NULL DEFAULT 0,"
             "  judged_ms " +
             whole +
             " NOT NULL DEFAULT 0);"
             "CREATE UNIQUE INDEX runs_first_use ON runs(ticket_id, round) WHERE first_use = " +
             d.trueValue +
             ";"
             "CREATE INDEX runs_pending ON runs(id) WHERE state = 'pending';"
             "CREATE INDEX runs_table ON runs(rules, score DESC, id) WHERE state = 'verified';";
    case 2:
      // How often a run was given back unjudged through a fault of ours.
      return "ALTER TABLE runs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;";
    case 3:
      // The number of verified runs at each score of each rules version, in
      // each block of 128 scores and at each score in each week received
      // (schema.h), kept in the transaction of every verdict: a run's rank
      // sums a few rows of counts and counts its ties of the same week in one
      // range of runs_ranked.
      return "CREATE TABLE score_counts ("
             "  rules INTEGER NOT NULL,"
             "  score INTEGER NOT NULL,"
             "  runs " +
             whole +
             " NOT NULL,"
             "  PRIMARY KEY (rules, score));"
             "INSERT INTO score_counts(rules, score, runs) "
             "SELECT rules, score, COUNT(*) FROM runs WHERE state = 'verified' "
             "GROUP BY rules, score;"
             "CREATE TABLE score_blocks ("
             "  rules INTEGER NOT NULL,"
             "  block INTEGER NOT NULL,"
             "  runs " +
             whole +
             " NOT NULL,"
             "  PRIMARY KEY (rules, block));"
             "INSERT INTO score_blocks(rules, block, runs) "
             "SELECT rules, score / 128, SUM(runs) FROM score_counts GROUP BY rules, score / 128;"
             "CREATE TABLE tie_counts ("
             "  rules INTEGER NOT NULL,"
             "  score INTEGER NOT NULL,"
             "  week " +
             whole +
             " NOT NULL,"
             "  runs " +
             whole +
             " NOT NULL,"
             "  PRIMARY KEY (rules, score, week));"
             "INSERT INTO tie_counts(rules, score, week, runs) "
             "SELECT rules, score, " +
             WeekStart("received_ms") +
             " / 604800000 AS week, COUNT(*) FROM runs "
             "WHERE state = 'verified' GROUP BY rules, score, week;"
             "DROP INDEX runs_table;"
             "CREATE INDEX runs_ranked ON runs(rules, score DESC, received_ms, id) "
             "WHERE state = 'verified';";
    default:
      return "";
  }
}

ScoreCursor StartBefore(std::int32_t score,
                        std::optional<std::pair<std::int64_t, std::int64_t>> tie) {
  constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
  // Ids are whole numbers: after one id less is at the run itself.
  if (tie) return ScoreCursor{score, tie->first, tie->second - 1};
  return ScoreCursor{score, kEnd, kEnd};
}

std::string CursorText(const RunRow& row) {
  return std::to_string(row.score) + "." + std::to_string(row.receivedMs) + "." +
         std::to_string(row.id);
}

std::string NextCursor(const std::vector<RunRow>& rows, std::int64_t limit) {
  if (rows.empty() || static_cast<std::int64_t>(rows.size()) < limit) return "";
  return CursorText(rows.back());
}

namespace {

// 1 to 18 decimal digits, with a minus sign first when `sign`. (A cursor
// is made from a row, and a row may hold anything: any of its numbers may
// be negative.)
bool WholeNumber(std::string_view text, bool sign, std::int64_t& value) {
  const bool negative = sign && !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

bool ParseCursor(const std::string& text, ScoreCursor& cursor) {
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string::npos ? first : text.find('.', first + 1);
  if (second == std::string::npos) return false;
  const std::string_view all(text);
  std::int64_t score = 0;
  if (!WholeNumber(all.substr(0, first), true, score) ||
      !WholeNumber(all.substr(first + 1, second - first - 1), true, cursor.receivedMs) ||
      !WholeNumber(all.substr(second + 1), true, cursor.id) ||
      score < std::numeric_limits<std::int32_t>::min() ||
      score > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  cursor.score = static_cast<std::int32_t>(score);
  return true;
}

void CheckRunRow(RunRow& row) {
  if (row.state != "verified" && row.state != "pending" && row.state != "rejected") {
    // Not a state this server writes: shown as what it is, never ranked.
    row.state = "rejected";
    if (row.reason.empty()) row.reason = "unknown state";
  }
  if (row.state != "verified")
    row.rank = 0;
  else if (row.rank < 1)
    row.rank = 1;
}

const char* RejectionDetail(const std::string& reason) {
  if (reason == "ticket") return "the ticket is not the player's";
  if (reason == "reused") return "this ticket's round was submitted before";
  return "";
}

}  // namespace hb::server
