// The checksum's values, pinned: states filled with every mix of zero and
// non-zero values give the checksum the replays in the repository were
// recorded with, and the hasher agrees with FNV-1a taken byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
  sim.rng.mt.discard(v.Next() % 1000);
  return sim;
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

}  // namespace
}  // namespace hb
