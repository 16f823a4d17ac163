// The game's one source of chance. Fixed so that a seed gives the same
// tomatoes on every machine: Mersenne Twister scaled by multiplication.
#pragma once

#include <cstdint>
#include <random>

namespace hb {

struct Random {
  std::mt19937 mt{5489u};
};

inline void SeedRandom(Random& random, std::uint32_t seed) { random.mt.seed(seed); }

// A whole number from 0 to n inclusive (n >= 0).
inline std::int32_t RandomUpTo(Random& random, std::int32_t n) {
  const std::uint64_t span = static_cast<std::uint64_t>(n) + 1;
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(random.mt()) * span) >> 32);
}

}  // namespace hb
