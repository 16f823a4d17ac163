// The game's generator against the standard library's MT19937: the same
// numbers from every seed, and the numbers to come read without drawing
// them, from every place in its words.
#include "game/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

#include "game/simulation.h"

namespace hb {
namespace {

// Seeds at the ends of the range, the algorithm's own default, a few picked
// by hand and a few new on every run (printed when a case fails).
std::vector<std::uint32_t> Seeds() {
  std::vector<std::uint32_t> seeds = {0u,          1u,          5489u,     0xffffffffu,
                                      0x80000000u, 0x7fffffffu, 20261215u, 0x9e3779b9u};
  std::random_device device;
  for (int i = 0; i < 3; ++i) seeds.push_back(device());
  return seeds;
}

TEST(Random, GivesTheNumbersOfTheStandardMersenneTwister) {
  for (const std::uint32_t seed : Seeds()) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 standard(seed);
    Random ours;
    SeedRandom(ours, seed);
    for (int draw = 0; draw < 20000; ++draw) {
      const std::uint32_t expected = static_cast<std::uint32_t>(standard());
      const std::uint32_t got = NextRandomWord(ours.mt);
      if (got != expected) {
        ADD_FAILURE() << "draw " << draw << ": " << got << ", not " << expected;
        break;
      }
    }
  }
}

TEST(Random, StartsAsTheStandardOneDoesAndReseedsFromScratch) {
  std::mt19937 standard;
  Random fresh;
  EXPECT_EQ(fresh.mt, SeededTwister(5489u));
  for (int draw = 0; draw < 1000; ++draw)
    ASSERT_EQ(NextRandomWord(fresh.mt), static_cast<std::uint32_t>(standard())) << draw;
  SeedRandom(fresh, 5489u);
  EXPECT_EQ(fresh.mt, SeededTwister(5489u)) << "drawn from, then seeded again";
}

// The next 624 numbers, read from the generator at every place in its words
// (fresh from the seed, and after each of two generations' draws), are the
// ones it then gives, and reading them changes nothing.
TEST(Random, TellsTheNextNumbersFromEveryPlaceWithoutDrawing) {
  for (const std::uint32_t seed : {0u, 5489u, 0xffffffffu, 20261215u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    MersenneTwister mt = SeededTwister(seed);
    std::mt19937 standard(seed);
    for (int drawn = 0; drawn <= 2 * MersenneTwister::kWords + 1; ++drawn) {
      std::array<std::uint32_t, MersenneTwister::kWords> told;
      const MersenneTwister before = mt;
      NextRandomWords(mt, told);
      ASSERT_EQ(mt, before);
      std::mt19937 ahead = standard;
      for (int i = 0; i < MersenneTwister::kWords; ++i) {
        ASSERT_EQ(told[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(ahead()))
            << "after " << drawn << " draws, number " << i;
      }
      MersenneTwister drawing = mt;
      for (int i = 0; i < MersenneTwister::kWords; ++i)
        ASSERT_EQ(told[static_cast<std::size_t>(i)], NextRandomWord(drawing));
      NextRandomWord(mt);
      standard();
    }
  }
}

// The generator is part of the simulation, which is copied, compared and
// hashed as a plain record.
static_assert(std::is_trivially_copyable_v<MersenneTwister>);
static_assert(std::is_trivially_copyable_v<Simulation>);

// A record that compares by its words and place, as the simulation's
// equality tests rely on.
TEST(Random, EqualOnlyWithTheSameWordsAndPlace) {
  const MersenneTwister seeded = SeededTwister(7u);
  MersenneTwister drawn = seeded;
  EXPECT_EQ(drawn, seeded);
  NextRandomWord(drawn);
  EXPECT_NE(drawn, seeded);
  MersenneTwister otherWord = seeded;
  otherWord.words[MersenneTwister::kWords - 1] ^= 1u;
  EXPECT_NE(otherWord, seeded);
  EXPECT_NE(SeededTwister(8u), seeded);
}

}  // namespace
}  // namespace hb
