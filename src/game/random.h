// The game's one source of chance. Fixed so that a seed gives the same
// tomatoes on every machine: the 32-bit Mersenne Twister (MT19937, as
// Matsumoto and Nishimura give it, seeded as their init_genrand), scaled by
// multiplication. It is written out here rather than taken from <random> so
// that its state is a plain record the checksum can read: the numbers it
// would give next follow from the words as they stand, without a copy of the
// whole generator to draw them from (`NextRandomWords`).
#pragma once

#include <array>
#include <cstdint>

namespace hb {

struct MersenneTwister {
  static constexpr std::int32_t kWords = 624;
  std::array<std::uint32_t, kWords> words{};
  // The word the next number is tempered from; kWords when all have been
  // given and the words must be twisted first.
  std::int32_t next = kWords;

  bool operator==(const MersenneTwister&) const = default;
};

namespace mersenne {

inline constexpr std::int32_t kShift = 397;  // the word mixed in from further on
inline constexpr std::uint32_t kMatrix = 0x9908b0dfu;

// One word of the next generation from the upper bit of `word`, the lower 31
// bits of the word after it and the word `kShift` on.
constexpr std::uint32_t Twisted(std::uint32_t word, std::uint32_t after, std::uint32_t ahead) {
  const std::uint32_t y = (word & 0x80000000u) | (after & 0x7fffffffu);
  return ahead ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrix : 0u);
}

constexpr std::uint32_t Tempered(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

// The first `count` words (up to kWords) of the generation after `from`
// into `to`. `to` may be `from` itself: every word is read before it is
// written over, and the later words take the new ones they need from `to`.
constexpr void TwistInto(const std::uint32_t* from, std::uint32_t* to, std::int32_t count) {
  constexpr std::int32_t kHead = MersenneTwister::kWords - kShift;
  const std::int32_t head = count < kHead ? count : kHead;
  const std::int32_t body = count < MersenneTwister::kWords ? count : MersenneTwister::kWords - 1;
  std::int32_t i = 0;
  for (; i < head; ++i) to[i] = Twisted(from[i], from[i + 1], from[i + kShift]);
  for (; i < body; ++i) to[i] = Twisted(from[i], from[i + 1], to[i - kHead]);
  if (i < count) to[i] = Twisted(from[i], to[0], to[i - kHead]);
}

}  // namespace mersenne

constexpr void SeedTwister(MersenneTwister& mt, std::uint32_t seed) {
  mt.words[0] = seed;
  for (std::int32_t i = 1; i < MersenneTwister::kWords; ++i) {
    const std::uint32_t previous = mt.words[static_cast<std::size_t>(i - 1)];
    mt.words[static_cast<std::size_t>(i)] =
        1812433253u * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
  }
  mt.next = MersenneTwister::kWords;
}

constexpr MersenneTwister SeededTwister(std::uint32_t seed) {
  MersenneTwister mt;
  SeedTwister(mt, seed);
  return mt;
}

constexpr std::uint32_t NextRandomWord(MersenneTwister& mt) {
  if (mt.next >= MersenneTwister::kWords) {
    mersenne::TwistInto(mt.words.data(), mt.words.data(), MersenneTwister::kWords);
    mt.next = 0;
  }
  return mersenne::Tempered(mt.words[static_cast<std::size_t>(mt.next++)]);
}

// The next kWords numbers `mt` would give, in order, leaving `mt` as it is:
// the words not yet given, then as many words of the next generation as
// were given, twisted from the words as they stand, all tempered.
inline void NextRandomWords(const MersenneTwister& mt,
                            std::array<std::uint32_t, MersenneTwister::kWords>& numbers) {
  const std::int32_t given = mt.next < MersenneTwister::kWords ? mt.next : MersenneTwister::kWords;
  const std::int32_t left = MersenneTwister::kWords - given;
  for (std::int32_t i = 0; i < left; ++i)
    numbers[static_cast<std::size_t>(i)] = mt.words[static_cast<std::size_t>(given + i)];
  mersenne::TwistInto(mt.words.data(), numbers.data() + left, given);
  // One pass over all of them, which the compiler can do several at a time.
  for (std::uint32_t& number : numbers) number = mersenne::Tempered(number);
}

struct Random {
  MersenneTwister mt = SeededTwister(5489u);
};

inline void SeedRandom(Random& random, std::uint32_t seed) { SeedTwister(random.mt, seed); }

// A whole number from 0 to n inclusive (n >= 0).
inline std::int32_t RandomUpTo(Random& random, std::int32_t n) {
  const std::uint64_t span = static_cast<std::uint64_t>(n) + 1;
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(NextRandomWord(random.mt)) * span) >>
                                   32);
}

}  // namespace hb
