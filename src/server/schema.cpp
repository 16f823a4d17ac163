/*
 * Prepares SQL text and rows for both database backends: migrations in a dialect's own words,
 * cursors that mark a place in the score table, and pages of ranked rows. A place is a score, a
 * time received and an id, compared in that order, with the higher score, the earlier time and the
 * lower id first. CursorText writes a place as text and ParseCursor reads it back. RowsBefore and
 * AroundRun number the rows they are given and only then call CheckRunRow, which clears the rank
 * of a row that is not verified. Nothing here reads the database or keeps state between calls.
 */
#include "server/schema.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <tuple>

#include "server/migrations_sql.h"  // made from migrations/*.sql at build time

namespace hb::server {

std::string Migration(int version, const SqlDialect& d) {
  constexpr int kCount = static_cast<int>(std::size(kMigrationSql));
  if (version < 1 || version > kCount) return "";
  std::string sql = kMigrationSql[version - 1];
  const std::pair<std::string_view, const char*> words[] = {
      {"{key}", d.key}, {"{whole}", d.whole}, {"{truth}", d.truth}, {"{true}", d.trueValue}};
  for (const auto& [word, value] : words) {
    // The search goes on behind the text just put in, so an inserted value is not scanned again
    // for the same word.
    for (std::size_t at = sql.find(word); at != std::string::npos;
         at = sql.find(word, at + std::strlen(value))) {
      sql.replace(at, word.size(), value);
    }
  }
  return sql;
}

ScoreCursor StartBefore(std::int32_t score,
                        std::optional<std::pair<std::int64_t, std::int64_t>> tie) {
  constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
  // Ids are whole numbers: after one id less is at the run itself.
  if (tie) return ScoreCursor{score, tie->first, tie->second - 1};
  // The largest time and id put the place behind the ties at this score, so what follows is the
  // first lower score.
  return ScoreCursor{score, kEnd, kEnd};
}

std::string CursorText(const RunRow& row) {
  return std::to_string(row.score) + "." + std::to_string(row.receivedMs) + "." +
         std::to_string(row.id);
}

std::string NextCursor(const std::vector<RunRow>& rows, std::int64_t limit) {
  // A short page proves the end of the table, a full one does not: with a limit of 50, 49 rows
  // give no cursor and 50 give the last row's, even if nothing follows it.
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
  // Eighteen digits stay below 10^18, which fits in 64 bits, so the loop needs no overflow check.
  // The minus sign is already gone and does not count.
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
  // Without a first dot the second search is skipped, since npos + 1 would wrap to 0. A third dot
  // ends up in the id's part, where WholeNumber refuses it.
  const std::size_t second = first == std::string::npos ? first : text.find('.', first + 1);
  if (second == std::string::npos) return false;
  const std::string_view all(text);
  std::int64_t score = 0;
  // The time and the id are written straight into the cursor, so after a false result it may be
  // half changed and must not be used.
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
  if (row.state != "verified" && row.state != "pending" && row.state != "rejected" &&
      row.state != "hidden") {
    // Not a state this server writes: shown as what it is, never ranked.
    row.state = "rejected";
    if (row.reason.empty()) row.reason = "unknown state";
  }
  if (row.state != "verified")
    row.rank = 0;
  else if (row.rank < 1)
    row.rank = 1;
}

ScoreCursor CursorOf(const RunRow& row) { return ScoreCursor{row.score, row.receivedMs, row.id}; }

ScoreCursor JustBefore(const ScoreCursor& place) {
  return ScoreCursor{place.score, place.receivedMs, place.id - 1};
}

std::vector<RunRow> RowsBefore(std::vector<RunRow> nearestFirst, std::int64_t placesBefore) {
  std::reverse(nearestFirst.begin(), nearestFirst.end());
  // Three rows with placesBefore 10 start from 7 and get ranks 8, 9 and 10.
  std::int64_t rank = placesBefore - static_cast<std::int64_t>(nearestFirst.size());
  for (RunRow& row : nearestFirst) {
    row.rank = ++rank;
    CheckRunRow(row);
  }
  return nearestFirst;
}

ScoresAroundRun AroundRun(RunRow run, std::vector<RunRow> about, std::int64_t limit) {
  // Best first: the higher score, then the earlier received, then the lower id.
  const auto first = [](const RunRow& a, const RunRow& b) {
    // The scores are swapped between the two sides, which sorts them downwards while time and id
    // sort upwards.
    return std::tie(b.score, a.receivedMs, a.id) < std::tie(a.score, b.receivedMs, b.id);
  };
  std::sort(about.begin(), about.end(), first);
  const auto split = std::partition_point(about.begin(), about.end(),
                                          [&](const RunRow& row) { return first(row, run); });
  const auto above = static_cast<std::size_t>(split - about.begin());
  const std::size_t below = about.size() - above;
  for (std::size_t i = 0; i < about.size(); ++i) {
    const auto offset = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(above);
    // The run's own rank is skipped: for a run at rank 5 with two rows above, the rows get 3, 4,
    // then 6, 7 and so on.
    about[i].rank = run.rank + offset + (i < above ? 0 : 1);
    CheckRunRow(about[i]);
  }
  // The limit counts the run itself. With limit 10 there are 9 others: 20 rows on each side give 4
  // above and 5 below, but only 2 below give 7 above and 2 below.
  const auto others = static_cast<std::size_t>(std::max<std::int64_t>(0, limit - 1));
  // Half the others above (the lesser half), more where there are too few below.
  const std::size_t up = std::min(above, std::max(others / 2, others - std::min(others, below)));
  const std::size_t down = std::min(below, others - up);
  ScoresAroundRun out;
  out.rows.assign(about.begin() + static_cast<std::ptrdiff_t>(above - up), split);
  // Copied here before the move below; the other way round would add an emptied row.
  out.rows.push_back(run);
  out.rows.insert(out.rows.end(), split, split + static_cast<std::ptrdiff_t>(down));
  out.run = std::move(run);
  return out;
}

const char* RejectionDetail(const std::string& reason) {
  if (reason == "ticket") return "the ticket is not the player's";
  if (reason == "reused") return "this ticket's round was submitted before";
  return "";
}

}  // namespace hb::server
