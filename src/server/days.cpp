/*
 * Converts between milliseconds, day numbers counted from 1970-01-01 and "YYYY-MM-DD" text, using
 * the calendar of std::chrono.
 */
#include "server/days.h"

#include <chrono>
#include <cstdio>

namespace hb::server {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// The days of 1970-01-01 to 9999-12-31.
constexpr std::int64_t kLastDay = 2932896;

}  // namespace

// Division rounds toward zero, so negative moments are shifted first: -1 gives 0 - 1 = day -1, as
// does -kDayMs, and -kDayMs - 1 gives day -2.
std::int64_t DayOf(std::int64_t ms) { return ms >= 0 ? ms / kDayMs : (ms + 1) / kDayMs - 1; }

std::int64_t DayEndMs(std::int64_t day) { return (day + 1) * kDayMs; }

std::string DayText(std::int64_t day) {
  const year_month_day date{sys_days{std::chrono::days{day}}};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::optional<std::int64_t> ParseDay(const std::string& text) {
  // The fixed length and dashes make the offsets below valid.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  const year_month_day date{std::chrono::year{parts[0]},
                            std::chrono::month{static_cast<unsigned>(parts[1])},
                            std::chrono::day{static_cast<unsigned>(parts[2])}};
  // Refuses dates such as 2023-02-29, which converting to sys_days would otherwise turn into some
  // other day.
  if (!date.ok()) return std::nullopt;
  const std::int64_t day = sys_days{date}.time_since_epoch().count();
  if (day < 0 || day > kLastDay) return std::nullopt;
  return day;
}

}  // namespace hb::server
