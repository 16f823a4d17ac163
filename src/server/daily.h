// The daily challenge: one seed a day (the UTC day) for every player, from
// a secret the database keeps, so that no one can know a day's seed before
// the day starts; its table is the best verified run of each player on that
// day's tickets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/days.h"
#include "server/verdict.h"

namespace hb::server {

// The seed of `day`: the first 32 bits of HMAC-SHA256(secret, "daily:YYYY-MM-DD").
std::uint32_t DailySeed(const std::string& secret, std::int64_t day);

// The last moment a run on a ticket of `day` may arrive: the day's end plus
// the loose bound of one whole round's play, so that a round begun before
// midnight still counts, and one begun after it on yesterday's ticket does not.
std::int64_t DailyDeadlineMs(const ArrivalBounds& bounds, std::int64_t day);

// The days in a row a player has played up to `today`: `played` (any
// order, repeats allowed) counted back from today, or from yesterday while
// today has not been played yet (the streak still stands until the day is
// over).
std::int64_t DailyStreak(std::vector<std::int64_t> played, std::int64_t today);

}  // namespace hb::server
