// The server's own HTML pages, made on the server and readable without
// JavaScript: the table of verified runs and a page per run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/storage.h"

namespace hb::server {

// Text made safe inside HTML elements and quoted attributes.
std::string EscapeHtml(const std::string& text);

// A page of the table as the server found it.
struct TableView {
  std::vector<RunRow> rows;    // best first, ranked
  std::int64_t total = 0;      // the verified runs of the whole table
  std::string previous, next;  // the cursors of the pages before and after ("": none)
  std::int64_t around = 0;     // the run the page is about (marked), or 0
};

// A page of the table with links through it; "watch" links point into the
// browser build, and a link plays in it, when `withWeb`.
std::string TablePage(const TableView& view, bool withWeb);
// The top of the table (rows best first) on a page of its own.
std::string TablePage(const std::vector<RunRow>& rows, bool withWeb);

// A player's page: their best, its rank, their runs with verdicts (`limit`
// of them were asked for: a full page links to the older ones).
// `daily`: their latest days of the daily challenge (no section when they
// played none) and their streak of days.
struct PlayerDailyView {
  PlayerDaily daily;
  std::int64_t streak = 0;
};
std::string PlayerPage(const PlayerStanding& player, const PlayerDailyView& daily,
                       std::int64_t limit, bool withWeb);

// A day of the daily challenge as the server found it.
struct DailyView {
  std::int64_t day = 0;           // days since 1970-01-01 (daily.h)
  std::int64_t today = 0;         // the day of the server's clock
  std::vector<RunRow> rows;       // the day's table: each player's best, ranked
  bool more = false;              // more players played than `rows` shows
  std::vector<DailyWinner> past;  // past days' winners before pastBefore (on today's page)
  std::int64_t pastBefore = 0;    // the day the past days shown are before: today, or ?before=
  bool pastMore = false;          // days before the last of `past` have winners too
};

// The page of a day of the daily challenge: today's with the past days'
// winners, a past day's with links to the days beside it.
std::string DailyPage(const DailyView& view, bool withWeb);

// A page that says why a request was refused.
std::string BadRequestPage(const std::string& why);

std::string RunPage(const RunRow& run, bool withWeb);

std::string NotFoundPage();
// The page of a run or a player hidden by the moderators ("run", "player").
std::string HiddenPage(const std::string& what);

}  // namespace hb::server
