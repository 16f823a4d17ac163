// The tomato timetable and what a start gives the tomato.
#include "round/tomato_spawning.h"

#include "round_test_support.h"

namespace hb::testing {
namespace {

// Checks when tomatoes start and what a start writes. Tomato n, counted by spawnCount from 0, is
// due at update 70 x n plus the current jitter. A start needs a free slot, raises spawnCount and
// draws the next jitter, which settles the next due time. StartsUpTo follows this through whole
// frames by comparing spawnCount before and after each one, while two tests call TrySpawnTomato on
// a single slot.
class SpawnTest : public RoundTest {
 protected:
  // Runs updates from `roundFrame` on (nothing else in play, no input)
  // and returns the roundFrame of every tomato start up to `lastFrame`.
  std::vector<std::int32_t> StartsUpTo(std::int32_t lastFrame) {
    std::vector<std::int32_t> starts;
    // The clock stops once the round has ended, so without the second condition a window reaching
    // past the end, such as 7240, would loop forever.
    while (round.roundFrame <= lastFrame && sim.scene.sceneChangeDelay == 0) {
      const std::int32_t before = round.spawnCount;
      // Read before the frame, because the frame advances the clock after the update that starts
      // the tomato.
      const std::int32_t at = round.roundFrame;
      Frame();
      if (round.spawnCount != before) starts.push_back(at);
    }
    return starts;
  }
};

TEST_F(SpawnTest, FirstTomatoStartsAtItsJitter) {
  struct Case {
    std::int32_t jitter, firstStart;
  };
  for (const Case c : {Case{-40, 0}, Case{0, 0}, Case{1, 1}, Case{40, 40}}) {
    SCOPED_TRACE(c.jitter);
    ResetRound(play, sim.rng);
    round.spawnJitter = c.jitter;
    const auto starts = StartsUpTo(41);
    ASSERT_FALSE(starts.empty());
    // Only the first start is compared, as the second tomato can be due as early as 70 - 40 = 30,
    // inside the same window.
    EXPECT_EQ(starts.front(), c.firstStart);
  }
}

TEST_F(SpawnTest, AStartDrawsColumnThenSpeedThenJitter) {
  Tomato& slot = play.tomatoes[0];
  slot.vx = 12.5f;  // as a hit leaves it
  slot.vy = 0.0f;
  slot.points = 90;
  slot.image = 3;  // the upper splat
  round.spawnJitter = 0;
  // A copy replays the draws, so the three calls below must keep the order in the test's name;
  // swapping two would predict other values.
  Random expected = sim.rng;
  const std::int32_t column = RandomUpTo(expected, 100);
  const std::int32_t speed = RandomUpTo(expected, 2);
  const std::int32_t jitter = RandomUpTo(expected, 80);

  ASSERT_TRUE(TrySpawnTomato(slot, round, sim.rng));
  EXPECT_EQ(sim.rng.mt, expected.mt);
  EXPECT_TRUE(slot.falling);
  EXPECT_FALSE(slot.splatted);
  EXPECT_EQ(slot.x, static_cast<float>(460 + column));
  EXPECT_EQ(slot.vy, static_cast<float>(3 + speed));
  EXPECT_EQ(slot.vx, 0.0f);
  EXPECT_EQ(slot.y, -32.0f);
  EXPECT_EQ(slot.points, 10);
  EXPECT_EQ(slot.image, 0) << "the first cell of the fall";
  EXPECT_EQ(round.spawnJitter, 40 - jitter);
  EXPECT_EQ(round.spawnCount, 1);
}

TEST_F(SpawnTest, RefusesWhenNotDueTooLateOrSlotBusy) {
  struct Case {
    const char* what;
    std::int32_t roundFrame, spawnCount, jitter;
    bool falling, splatted, starts;
  };
  // Tomato 103 is due at 7210 plus its jitter: 21 gives 7231, the last update that may start one,
  // and 22 gives 7232, one too late. In the last case the tomato is long overdue, yet the update
  // is past the limit.
  for (const Case c : {
           Case{"due", 140, 2, 0, false, false, true},
           Case{"one frame early", 139, 2, 0, false, false, false},
           Case{"slot falling", 140, 2, 0, true, false, false},
           Case{"slot splatted", 140, 2, 0, false, true, false},
           Case{"last spawn update", 7231, 103, 21, false, false, true},
           Case{"last tomato jitter 22", 7231, 103, 22, false, false, false},
           Case{"past the last update", 7232, 0, 0, false, false, false},
       }) {
    SCOPED_TRACE(c.what);
    Tomato slot;
    slot.falling = c.falling;
    slot.splatted = c.splatted;
    round.roundFrame = c.roundFrame;
    round.spawnCount = c.spawnCount;
    round.spawnJitter = c.jitter;
    const Random before = sim.rng;
    EXPECT_EQ(TrySpawnTomato(slot, round, sim.rng), c.starts);
    EXPECT_EQ(sim.rng.mt == before.mt, !c.starts) << "random numbers only on a start";
  }
}

TEST_F(SpawnTest, LastTomatoStartsOnlyWithJitterUpTo21) {
  for (const std::int32_t jitter : {-40, 21, 22, 40}) {
    SCOPED_TRACE(jitter);
    ResetRound(play, sim.rng);
    round.roundFrame = 7100;
    round.spawnCount = 103;
    round.spawnJitter = jitter;
    const auto starts = StartsUpTo(7240);
    if (jitter <= 21) {
      // Tomato 104 is due at 7280 - 40 = 7240 at the earliest, past 7231, so no second start can
      // follow.
      ASSERT_EQ(starts.size(), 1u);
      EXPECT_EQ(starts[0], 7210 + jitter);
    } else {
      EXPECT_TRUE(starts.empty());
    }
  }
}

TEST_F(SpawnTest, TomatoesDueTogetherStartInConsecutiveUpdates) {
  // Two overdue tomatoes: one start per update, in the lowest free slots.
  round.roundFrame = 200;
  round.spawnCount = 0;
  round.spawnJitter = 0;  // tomato 0 due at 0: overdue
  Frame();
  // Replaces the jitter the first start has just drawn, so the due time does not depend on the
  // seed.
  round.spawnJitter = -40;  // tomato 1 due at 30: overdue too
  Frame();
  EXPECT_EQ(round.spawnCount, 2);
  EXPECT_TRUE(play.tomatoes[0].falling);
  EXPECT_TRUE(play.tomatoes[1].falling);
  EXPECT_EQ(play.tomatoes[0].y, -32.0f + play.tomatoes[0].vy) << "moved once";
  // An update moves the tomatoes before it starts a new one, so slot 1 still stands at its start
  // height.
  EXPECT_EQ(play.tomatoes[1].y, -32.0f) << "not moved in its start update";
}

}  // namespace
}  // namespace hb::testing
