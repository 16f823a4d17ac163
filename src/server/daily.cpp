/*
 * Works out the daily challenge's seed, its closing time and a player's streak from day numbers
 * alone. The three functions share no state, so the same arguments give the same answer.
 */
#include "server/daily.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "round/round_timing.h"

namespace hb::server {

std::uint32_t DailySeed(const std::string& secret, std::int64_t day) {
  const std::string message = "daily:" + DayText(day);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
           &length) == nullptr ||
      length < 4) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  // The first byte is the highest, whatever the machine's byte order: 12 34 56 78 (hex) gives
  // 0x12345678.
  return static_cast<std::uint32_t>(digest[0]) << 24 | static_cast<std::uint32_t>(digest[1]) << 16 |
         static_cast<std::uint32_t>(digest[2]) << 8 | static_cast<std::uint32_t>(digest[3]);
}

std::int64_t DailyDeadlineMs(const ArrivalBounds& bounds, std::int64_t day) {
  // Frames count from 0, hence the + 1.
  constexpr std::int64_t kRoundPlayMs =
      static_cast<std::int64_t>(kRoundEndFrame + 1) * 1000 / kUpdatesPerSecond;
  return DayEndMs(day) + LooseArrivalMs(bounds, kRoundPlayMs);
}

std::int64_t DailyStreak(std::vector<std::int64_t> played, std::int64_t today) {
  // Sorting comes first because unique drops only neighbouring repeats. With today 11, {9, 10, 7,
  // 9} becomes 10, 9, 7: it starts at 10 (yesterday), 9 follows, 7 breaks it, so the streak is 2.
  std::sort(played.begin(), played.end(), std::greater<>());
  played.erase(std::unique(played.begin(), played.end()), played.end());
  auto day = std::find_if(played.begin(), played.end(), [&](std::int64_t d) { return d <= today; });
  if (day == played.end() || *day < today - 1) return 0;
  std::int64_t streak = 1;
  for (auto next = day + 1; next != played.end() && *next == *(next - 1) - 1; ++next) ++streak;
  return streak;
}

}  // namespace hb::server
