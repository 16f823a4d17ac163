// The round's start values and what a reset leaves alone.
#include "round/play_scene.h"
#include "round_test_support.h"

namespace hb::testing {
namespace {

// Pins down which fields ResetRound writes and which it leaves. The first test fills the slots and
// counters with leftovers, resets, and compares the fields with their start values or with what
// was there before, while a copy of the generator predicts the one draw. The other two sweep seeds
// to reach both ends of the jitter range and look at a game that has never been played.
TEST_F(RoundTest, ResetRestoresEverySlotAndCounterAndDrawsOneRandomNumber) {
  // Dirty every record the way a round leaves it.
  for (int i = 0; i < kSlotCount; ++i) {
    play.shots[i] = Shot{};
    play.shots[i].x = 300.0f;
    play.shots[i].spent = true;
    play.tomatoes[i].falling = true;
    play.tomatoes[i].points = 90;
    play.tomatoes[i].vx = 12.5f;
    play.tomatoes[i].y = 200.0f;
    play.tomatoes[i].image = 4;  // a lower splat
    play.popups[i].active = true;
    play.popups[i].vy = -1.5f;
    play.popups[i].age = 40;
  }
  play.cannon.y = 80.0f;
  // Filled by position, so reordering the fields of RoundState changes what each value dirties.
  // The 77 and the true must land on hitRate and paused, which are expected to survive.
  round = RoundState{1, 2, 3, 4, 5, 6, 77, 8, 9, true, 4};
  play.railSoundCounter = 33;
  play.tomatoFrameClock = 1234.0f;

  // Copied before the reset, so it replays the same draw: 0 gives a jitter of 40 and 80 gives -40.
  Random expected = sim.rng;
  const std::int32_t draw = RandomUpTo(expected, 80);
  ResetRound(play, sim.rng);

  EXPECT_EQ(sim.rng.mt, expected.mt) << "exactly one random number";
  EXPECT_EQ(round.spawnJitter, 40 - draw);
  for (int i = 0; i < kSlotCount; ++i) {
    const Shot& s = play.shots[i];
    EXPECT_TRUE(!s.flying && !s.spent && s.vx == 12.5f && s.vy == 0.0f && s.x == 0.0f &&
                s.y == 0.0f && s.size == 16.0f)
        << i;
    const Tomato& t = play.tomatoes[i];
    // The image is still the 4 set above: a reset does not touch it, and a later start puts it
    // back to 0.
    EXPECT_TRUE(!t.falling && !t.splatted && t.points == 10 && t.vx == 0.0f && t.vy == 3.0f &&
                t.x == 520.0f && t.y == 0.0f && t.size == 32.0f && t.image == 4)
        << i;
    const ScorePopup& p = play.popups[i];
    EXPECT_TRUE(!p.active && p.vy == 0.0f && p.age == 0 && p.points == 0 && p.comboAtHit == 0) << i;
  }
  EXPECT_EQ(play.cannon.x, 64.0f);
  EXPECT_EQ(play.cannon.y, 235.0f);
  EXPECT_EQ(play.cannon.size, 32.0f);
  EXPECT_EQ(round.roundFrame, 0);
  EXPECT_EQ(round.hitCount, 0);
  EXPECT_EQ(round.shotCount, 0);
  EXPECT_EQ(round.combo, 0);
  EXPECT_EQ(round.maxCombo, 0);
  EXPECT_EQ(round.score, 0);
  EXPECT_EQ(round.spawnCount, 0);
  EXPECT_EQ(round.lastHitKind, 0);
  // Carried over: the pause, the last hit rate, the rail and animation clocks.
  EXPECT_TRUE(round.paused);
  EXPECT_EQ(round.hitRate, 77);
  EXPECT_EQ(play.railSoundCounter, 33);
  EXPECT_EQ(play.tomatoFrameClock, 1234.0f);
}

TEST_F(RoundTest, JitterCoversMinus40To40Inclusive) {
  bool seenLow = false, seenHigh = false;
  for (std::uint32_t seed = 0; seed < 4000 && !(seenLow && seenHigh); ++seed) {
    SeedRandom(sim.rng, seed);
    ResetRound(play, sim.rng);
    ASSERT_GE(round.spawnJitter, -40);
    ASSERT_LE(round.spawnJitter, 40);
    seenLow |= round.spawnJitter == -40;
    seenHigh |= round.spawnJitter == 40;
  }
  EXPECT_TRUE(seenLow && seenHigh);
}

TEST(RoundReset, AFreshGameShowsTheFirstCellOfTheFallInEverySlot) {
  Simulation fresh;
  ResetRound(fresh.play, fresh.rng);
  // The 0 comes from the tomato's own initial value, as the reset leaves the image alone.
  for (const Tomato& t : fresh.play.tomatoes) ASSERT_EQ(t.image, 0);
}

}  // namespace
}  // namespace hb::testing
