// The query parameters of the table's pages and a player's runs, read and
// checked before any of them reaches the database: one line for the first
// that is wrong.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "server/http.h"
#include "server/storage.h"

namespace hb::server {

// Where a page of the table starts: at most one of offset, after (a page's
// "next"), before (a page's "previous") and around (a run's id).
struct PageQuery {
  std::int64_t limit = 10;
  std::int64_t offset = 0;
  std::optional<ScoreCursor> after, before;
  std::optional<std::int64_t> around;
};

// The page of `request`; false with the reason in `error`. `limit` may be
// 1 to `maxLimit`, and is `defaultLimit` when not given.
bool ReadPageQuery(const HttpRequest& request, std::int64_t defaultLimit, std::int64_t maxLimit,
                   PageQuery& query, std::string& error);

// A player's runs: `limit` of them (1 to `maxLimit`, `defaultLimit` when not
// given), of id below `before` (a run's id; all when not given).
struct PlayerQuery {
  std::int64_t limit = 10;
  std::int64_t before = 0;  // 0: from the newest
};

bool ReadPlayerQuery(const HttpRequest& request, std::int64_t defaultLimit, std::int64_t maxLimit,
                     PlayerQuery& query, std::string& error);

// The value of `before` that starts from a player's newest run.
inline constexpr std::int64_t kNewestRun = std::numeric_limits<std::int64_t>::max();

}  // namespace hb::server
