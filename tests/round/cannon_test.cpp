// The cannon's step, limits and rail-sound rhythm.
#include "round/cannon.h"

#include <cstdint>

#include "round_test_support.h"

namespace hb::testing {
namespace {

class CannonTest : public RoundTest {
 protected:
  // Runs MoveCannon `updates` times with the keys held; returns on which
  // updates (1-based) the rail sounded, once per sound.
  std::vector<int> Drive(int updates, bool up, bool down) {
    Hold(key::kUp, up);
    Hold(key::kDown, down);
    std::vector<int> sounded;
    for (int u = 1; u <= updates; ++u) {
      Sample();
      media.Clear();
      MoveCannon(play, sim.input, io);
      for (std::size_t n = media.Calls("play ").size(); n > 0; --n) sounded.push_back(u);
      EXPECT_EQ(play.cannon.vy, 0.0f);
    }
    return sounded;
  }
};

TEST_F(CannonTest, ReachesAndStaysAtEachLimit) {
  struct Case {
    bool up;
    int updates;
    float y;
  };
  for (const Case c :
       {Case{true, 61, 82.5f}, Case{true, 62, 80.0f}, Case{true, 200, 80.0f},
        Case{false, 85, 447.5f}, Case{false, 86, 450.0f}, Case{false, 200, 450.0f}}) {
    SCOPED_TRACE(::testing::Message() << (c.up ? "up " : "down ") << c.updates);
    play.cannon = Cannon{};
    Drive(c.updates, c.up, !c.up);
    EXPECT_EQ(play.cannon.y, c.y);
    EXPECT_EQ(play.cannon.x, 64.0f);
  }
}

TEST_F(CannonTest, RailSoundsOnTheSecondStepOfTheRunThenEveryTwenty) {
  EXPECT_EQ(Drive(45, true, false), (std::vector<int>{2, 22, 42}));
  EXPECT_EQ(play.railSoundCounter, 45);
  // A later hold picks up where the counter stands: 45 steps so far, so the
  // next sound is on step 62 of the run, the 17th of this hold.
  EXPECT_EQ(Drive(20, false, true), (std::vector<int>{17}));
}

TEST_F(CannonTest, BothKeysStandStillButTakeTwoStepsPerUpdate) {
  // Steps 1,2 | 3,4 | ...: the sound comes when a step finds the counter at
  // 1, 21, 41: steps 2, 22, 42, in updates 1, 11, 21.
  EXPECT_EQ(Drive(25, true, true), (std::vector<int>{1, 11, 21}));
  EXPECT_EQ(play.cannon.y, 235.0f);
  EXPECT_EQ(play.railSoundCounter, 50);
}

TEST_F(CannonTest, RailSoundIsTheRailEffect) {
  Drive(2, true, false);
  EXPECT_EQ(media.Calls("play "), (std::vector<std::string>{PlayLine(sndRail)}));
}

TEST_F(CannonTest, NothingMovesNorRattlesInTheIntroThePauseOrTheClosingFrames) {
  struct Case {
    const char* what;
    std::int32_t sceneTimer, sceneChangeDelay;
    bool paused;
  };
  for (const Case c : {Case{"intro", 5, 0, false}, Case{"paused", 0, 0, true},
                       Case{"closing frames", 120, 100, false}}) {
    SCOPED_TRACE(c.what);
    play.cannon = Cannon{};
    play.railSoundCounter = 1;  // a step now would rattle at once
    sim.scene.sceneTimer = c.sceneTimer;
    sim.scene.sceneChangeDelay = c.sceneChangeDelay;
    sim.scene.pendingScene = c.sceneChangeDelay != 0 ? SceneResults : ScenePlay;
    round.paused = c.paused;
    Hold(key::kUp, true);
    for (int i = 0; i < 3; ++i) {
      Frame();
      EXPECT_EQ(play.cannon.y, 235.0f);
      EXPECT_EQ(play.railSoundCounter, 1);
      EXPECT_FALSE(media.Has(PlayLine(sndRail)));
    }
  }
}

}  // namespace
}  // namespace hb::testing
