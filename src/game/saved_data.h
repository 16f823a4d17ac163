// What the game keeps between runs: the ten best scores and the settings.
#pragma once

#include <cstdint>

namespace hb {

inline constexpr int kHighScoreCount = 10;

struct HighScoreTable {
  std::int32_t highScores[kHighScoreCount] = {};
  std::int32_t newRankIndex = 0;
};

struct Settings {
  std::int32_t seVolume = 100;
  std::int32_t bgmVolume = 100;
  std::int32_t seSet = 0;
};

}  // namespace hb
