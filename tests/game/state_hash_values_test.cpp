// The checksum's values, pinned: states filled with every mix of zero and
// non-zero values give the checksum the replays in the repository were
// recorded with, and the hasher agrees with FNV-1a taken byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "game/state_hash.h"

namespace hb {
namespace {

// Values for a state: each 32-bit value is zero with the given share, all
// ones with another, else random bits with some of its bytes zero.
class Values {
 public:
  Values(std::uint32_t seed, int zeroPercent, int onesPercent)
      : mt_(seed), zeroPercent_(zeroPercent), onesPercent_(onesPercent) {}
  std::uint32_t Next() {
    const int pick = static_cast<int>(mt_() % 100);
    if (pick < zeroPercent_) return 0;
    if (pick < zeroPercent_ + onesPercent_) return 0xffffffffu;
    std::uint32_t v = mt_();
    const std::uint32_t holes = mt_();  // which bytes to clear
    for (int b = 0; b < 4; ++b) {
      if (((holes >> (b * 2)) & 3u) == 0) v &= ~(0xffu << (b * 8));
    }
    return v;
  }
  std::int32_t Int() { return static_cast<std::int32_t>(Next()); }
  float Float() {
    std::uint32_t bits = Next();
    // No signalling NaN: a copy through a float register may quieten one.
    if ((bits & 0x7f800000u) == 0x7f800000u) bits |= 0x00400000u;
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  bool Bool() { return (Next() & 1u) != 0; }
  SceneId Scene() { return static_cast<SceneId>(Int()); }

 private:
  std::mt19937 mt_;
  int zeroPercent_;
  int onesPercent_;
};

void Fill(Body& b, Values& v) {
  b.vx = v.Float();
  b.vy = v.Float();
  b.x = v.Float();
  b.y = v.Float();
  b.size = v.Float();
}

void Fill(MenuPanel& m, Values& v) {
  for (std::int32_t* field : {&m.x, &m.y, &m.rowCount, &m.rowPitch, &m.cursor, &m.highlightHeight})
    *field = v.Int();
}

void DrawRandomNumbers(Random& random, int count) {
  for (int i = 0; i < count; ++i) RandomUpTo(random, 0);
}

// Every value the checksum reads, from `v`.
Simulation FilledSimulation(Values& v) {
  Simulation sim;
  sim.frame = v.Int();
  SceneRegisters& s = sim.scene;
  for (SceneId* scene : {&s.currentScene, &s.pendingScene, &s.titleNextScene, &s.optionsNextScene,
                         &s.playNextScene, &s.resultsNextScene})
    *scene = v.Scene();
  s.sceneChangeDelay = v.Int();
  s.sceneTimer = v.Int();
  OverlayState& o = sim.overlays;
  for (std::int32_t* field : {&o.flashRequest, &o.flashState, &o.flashCounter, &o.howToRequest,
                              &o.howToState, &o.howToCounter})
    *field = v.Int();
  for (std::int32_t& hold : sim.input.keyHold) hold = v.Int();
  for (std::int32_t& hold : sim.input.padHold) hold = v.Int();
  PlayState& p = sim.play;
  for (std::int32_t* field : {&p.playField.left, &p.playField.top, &p.playField.width,
                              &p.playField.height, &p.railSoundCounter})
    *field = v.Int();
  Fill(p.cannon, v);
  for (Shot& shot : p.shots) {
    Fill(shot, v);
    shot.flying = v.Bool();
    shot.spent = v.Bool();
  }
  for (Tomato& tomato : p.tomatoes) {
    Fill(tomato, v);
    tomato.image = v.Int();
    tomato.points = v.Int();
    tomato.falling = v.Bool();
    tomato.splatted = v.Bool();
  }
  for (ScorePopup& popup : p.popups) {
    Fill(popup, v);
    popup.active = v.Bool();
    popup.points = v.Int();
    popup.age = v.Int();
    popup.comboAtHit = v.Int();
  }
  RoundState& r = p.round;
  for (std::int32_t* field : {&r.roundFrame, &r.hitCount, &r.shotCount, &r.combo, &r.maxCombo,
                              &r.score, &r.hitRate, &r.spawnCount, &r.spawnJitter, &r.lastHitKind})
    *field = v.Int();
  r.paused = v.Bool();
  p.tomatoFrameClock = v.Float();
  Fill(sim.screens.titleMenu, v);
  Fill(sim.screens.optionsMenu, v);
  sim.screens.volumeHoldCounter = v.Int();
  sim.screens.resultsFrame = v.Int();
  SeedRandom(sim.rng, v.Next());
  DrawRandomNumbers(sim.rng, static_cast<int>(v.Next() % 1000));
  return sim;
}

// FNV-1a as its definition says, a byte at a time.
std::uint64_t PlainFnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
  return h;
}

std::vector<std::uint8_t> BytesOf(const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(w >> (b * 8)));
  }
  return bytes;
}

// Word streams the hasher must agree on with the plain FNV-1a: random words,
// all zero, all ones, and zero runs of every length starting at every byte.
std::vector<std::vector<std::uint32_t>> WordStreams() {
  std::vector<std::vector<std::uint32_t>> streams;
  streams.push_back({});
  for (std::size_t n : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    streams.push_back(std::vector<std::uint32_t>(n, 0u));
    streams.push_back(std::vector<std::uint32_t>(n, 0xffffffffu));
  }
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    Values v(seed, static_cast<int>(seed * 5 % 100), static_cast<int>(seed % 3));
    std::vector<std::uint32_t> words(seed * 37);
    for (std::uint32_t& w : words) w = v.Next();
    streams.push_back(words);
  }
  constexpr int kBytes = 48;
  for (int start = 0; start < kBytes; ++start) {
    for (int length = 1; start + length <= kBytes; ++length) {
      std::vector<std::uint8_t> bytes(kBytes, 0xa5);
      for (int i = start; i < start + length; ++i) bytes[static_cast<std::size_t>(i)] = 0;
      std::vector<std::uint32_t> words(kBytes / 4, 0u);
      for (int i = 0; i < kBytes; ++i) {
        words[static_cast<std::size_t>(i / 4)] |= std::uint32_t{bytes[static_cast<std::size_t>(i)]}
                                                  << (i % 4 * 8);
      }
      streams.push_back(words);
    }
  }
  return streams;
}

TEST(StateHasher, IsFnv1aOverTheBytesOfItsValuesLowFirst) {
  for (const std::vector<std::uint32_t>& words : WordStreams()) {
    SCOPED_TRACE(testing::Message() << words.size() << " words");
    const std::uint64_t expected = PlainFnv1a(BytesOf(words));
    StateHasher oneByOne, dense, inPlace;
    for (std::uint32_t w : words) oneByOne.Add(w);
    dense.AddDense(words.data(), static_cast<int>(words.size()));
    // Read where they lie, one byte off alignment, the bytes below 256 as
    // single bytes.
    const std::vector<std::uint8_t> bytes = BytesOf(words);
    std::vector<std::uint8_t> shifted(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 1);
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] <= 0xffu) {
        inPlace.AddByte(static_cast<std::uint8_t>(words[i]));
      } else {
        inPlace.AddAt(shifted.data() + 1 + i * 4);
      }
    }
    EXPECT_EQ(oneByOne.Value(), expected);
    EXPECT_EQ(dense.Value(), expected);
    EXPECT_EQ(inPlace.Value(), expected);
    // The same values as an array of signed values, from every start.
    std::vector<std::int32_t> values(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) values[i] = static_cast<std::int32_t>(words[i]);
    for (std::size_t split = 0; split <= std::min<std::size_t>(values.size(), 5); ++split) {
      StateHasher asArray;
      for (std::size_t i = 0; i < split; ++i) asArray.Add(words[i]);
      asArray.Add(values.data() + split, static_cast<int>(values.size() - split));
      EXPECT_EQ(asArray.Value(), expected) << "array from " << split;
    }
  }
}

// The checksums of filled states as the replays in the repository were
// recorded with them.
TEST(StateHash, OfFilledStatesIsFixed) {
  struct Case {
    std::uint32_t seed;
    int zeroPercent;
    int onesPercent;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {1, 100, 0, 0xb027f5383a522b5au}, {2, 0, 100, 0xd7fc14315849e438u},
      {3, 0, 0, 0xa607d0630a5e8cb3u},   {4, 10, 0, 0xf83536c4fae52c0du},
      {5, 50, 0, 0xb548db06957ca207u},  {6, 90, 0, 0x7b951c92f410727bu},
      {7, 97, 0, 0x95ddd059b1127210u},  {8, 99, 1, 0xe7708474dc7c0f4bu},
      {9, 45, 45, 0x8fa497b5878be34bu}, {10, 70, 20, 0x3a4c0ea73710acf6u},
  };
  for (const Case& c : cases) {
    Values v(c.seed, c.zeroPercent, c.onesPercent);
    const Simulation sim = FilledSimulation(v);
    EXPECT_EQ(HashSimulation(sim), c.hash) << c.seed;
  }
}

// The generator's share of the checksum from every kind of place in its
// words: fresh from its seed, at either end of a generation, and around the
// words whose next generation takes from the new words rather than the old.
TEST(StateHash, OfTheGeneratorAtEachPlaceInItsWordsIsFixed) {
  struct Case {
    int draws;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {0, 0x9381bc9465558171u},   {1, 0x20628b1b8a21f6bcu},    {2, 0x8b596cb2d5adf471u},
      {226, 0xe8b3f1b83b3a9ff7u}, {227, 0x48a330be506979f6u},  {228, 0x0cc967ba4e20cb46u},
      {396, 0x525a2570c6f3d2f4u}, {397, 0xa0f608248f2ecfeeu},  {398, 0xe43d8774b0a30f94u},
      {623, 0x77e53e302ee30379u}, {624, 0x413978899da82159u},  {625, 0xb1ab218a64cec72eu},
      {851, 0x583d8867b60fa565u}, {1247, 0x5c589953a8b5f1f0u}, {1248, 0x73e7e934e7d4e04du},
  };
  Values v(11, 60, 5);
  Simulation filled = FilledSimulation(v);
  for (const Case& c : cases) {
    Simulation sim = filled;
    SeedRandom(sim.rng, 20261215u);
    DrawRandomNumbers(sim.rng, c.draws);
    EXPECT_EQ(HashSimulation(sim), c.hash) << c.draws << " draws";
  }
  // The numbers kept from one checksum to the next, as a run keeps them:
  // taken again within a generation, made afresh after a twist, after a
  // generator seeded anew at the same place, and for a fresh keeper.
  RandomNumbers kept;
  for (std::uint32_t seed : {20261215u, 7u, 20261215u}) {
    for (const Case& c : cases) {
      Simulation sim = filled;
      SeedRandom(sim.rng, seed);
      DrawRandomNumbers(sim.rng, c.draws);
      const std::uint64_t plain = HashSimulation(sim);
      if (seed == 20261215u) {
        EXPECT_EQ(plain, c.hash) << c.draws << " draws";
      }
      EXPECT_EQ(HashSimulation(sim, kept), plain) << seed << ", " << c.draws << " draws";
      EXPECT_EQ(HashSimulation(sim, kept), plain) << seed << ", " << c.draws << " draws, again";
      RandomNumbers fresh;
      EXPECT_EQ(HashSimulation(sim, fresh), plain) << seed << ", " << c.draws << " draws, fresh";
    }
  }
}

// Popups that show nothing but their age, and popups that have one value
// more set, of every kind (a -0, a denormal, the flag, a large number), each
// where the others stand in their slots.
TEST(StateHash, OfPopupsWithAgesAloneIsFixed) {
  const std::uint64_t hashes[] = {0x232df0fedb07b803u, 0x7fa8d492ef4334eeu, 0xcb6aa572f83ba3deu};
  for (int variant = 0; variant < 3; ++variant) {
    Simulation sim;
    for (int i = 0; i < kSlotCount; ++i) {
      ScorePopup& popup = sim.play.popups[i];
      popup.age = i * 37 * (variant + 1) - (variant == 2 ? 4000 : 0);
      switch ((i + variant) % 10) {
        case 1:
          popup.vx = -0.0f;
          break;
        case 2:
          popup.active = true;
          break;
        case 3:
          popup.points = 1;
          break;
        case 4:
          popup.comboAtHit = 1 << 24;
          break;
        case 5:
          popup.size = std::numeric_limits<float>::denorm_min();
          break;
        case 6:
          popup.x = -0.0f;
          break;
        case 7:
          popup.y = 2.0f;
          break;
        case 8:
          popup.vy = -0.0f;
          popup.age = 65536;
          break;
        default:  // the age alone
          break;
      }
    }
    EXPECT_EQ(HashSimulation(sim), hashes[variant]) << variant;
  }
}

// Potatoes and tomatoes that hold the values of a slot never used (which
// most slots hold), moved on as idle slots move, and slots that differ from
// those in one value of every kind (a -0, a denormal, a flag, another
// cell or value), each where the others stand in their slots.
TEST(StateHash, OfSlotsWithTheValuesOfUnusedOnesIsFixed) {
  const std::uint64_t hashes[] = {0xc94c4b05b849c5c2u, 0x73c7ebbb8ac5bf19u, 0x92332d26f9e44f5bu};
  for (int variant = 0; variant < 3; ++variant) {
    Simulation sim;
    for (int i = 0; i < kSlotCount; ++i) {
      Shot& shot = sim.play.shots[i];
      Tomato& tomato = sim.play.tomatoes[i];
      shot.x = 12.5f * static_cast<float>(i * (variant + 1));
      tomato.y = 3.0f * static_cast<float>(i * 7 * (variant + 1));
      switch ((i + variant) % 14) {
        case 1:
          shot.vx = -0.0f;
          tomato.vx = -0.0f;
          break;
        case 2:
          shot.vy = std::numeric_limits<float>::denorm_min();
          tomato.vy = 0.0f;
          break;
        case 3:
          shot.y = -0.0f;
          tomato.x = 521.0f;
          break;
        case 4:
          shot.size = 16.5f;
          tomato.size = -32.0f;
          break;
        case 5:
          shot.flying = true;
          tomato.image = 1;
          break;
        case 6:
          shot.spent = true;
          tomato.points = 30;
          break;
        case 7:
          shot.vx = 12.0f;
          tomato.falling = true;
          break;
        case 8:
          shot.y = 235.0f;
          tomato.splatted = true;
          break;
        case 9:
          shot.x = 0.0f;
          tomato.y = 0.0f;
          tomato.vx = 12.5f;
          break;
        case 10:
          tomato.points = 10 + (1 << 16);
          tomato.image = -1;
          break;
        case 11:
          shot.vy = 1.0f;
          tomato.vy = 3.5f;
          break;
        default:  // the values of a slot never used
          break;
      }
    }
    EXPECT_EQ(HashSimulation(sim), hashes[variant]) << variant;
  }
}

}  // namespace
}  // namespace hb
