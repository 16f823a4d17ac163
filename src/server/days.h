// Calendar days of the server's clock (UTC): the daily challenge's days,
// read and written as "YYYY-MM-DD".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace hb::server {

inline constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

// The day (days since 1970-01-01, UTC) of a moment of the server's clock,
// rounded down for moments before 1970; and the first millisecond after it.
std::int64_t DayOf(std::int64_t ms);
std::int64_t DayEndMs(std::int64_t day);

// "YYYY-MM-DD"; ParseDay takes exactly that (a real date of the years 1970
// to 9999) and nothing else.
std::string DayText(std::int64_t day);
std::optional<std::int64_t> ParseDay(const std::string& text);

}  // namespace hb::server
