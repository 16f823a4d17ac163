// The final score, the hit rate and the frames on which a round ends.
#include "round/round_end.h"

#include <filesystem>

#include "game/arithmetic.h"
#include "round_test_support.h"

namespace hb::testing {
namespace {

TEST(FinalScore, FollowsTheFormulaWithWholeNumberDivision) {
  struct Case {
    std::int32_t s, h, n, m, score, rate;
  };
  for (const Case c : {
           Case{2000, 60, 80, 15, 4250, 75},
           Case{0, 0, 0, 0, 0, 0},       // no shot: no division
           Case{500, 0, 0, 3, 0, 0},     // no shot, whatever the counters say
           Case{0, 0, 12, 0, 0, 0},      // shots, no hit
           Case{100, 1, 3, 1, 183, 33},  // 100 + 50 + 100/3 cut to 33
           Case{7, 2, 3, 2, 111, 66},
       }) {
    SCOPED_TRACE(::testing::Message() << c.s << " " << c.h << " " << c.n << " " << c.m);
    EXPECT_EQ(FinalScore(c.s, c.h, c.n, c.m), c.score);
    EXPECT_EQ(HitRate(c.h, c.n), c.rate);
  }
}

TEST(FinalScore, WrapsRoundAtThe32BitEdge) {
  // H x S = 4'000'000'000 wraps to -294'967'296 before the division.
  EXPECT_EQ(FinalScore(2'000'000'000, 2, 2, 0),
            WrapToInt32(2'000'000'000LL + (-294'967'296LL / 2)));
  EXPECT_EQ(FinalScore(INT32_MAX, 1, 1, 1), WrapToInt32(2LL * INT32_MAX + 50));
  EXPECT_EQ(FinalScore(0, 1, 1, INT32_MAX), WrapToInt32(50LL * INT32_MAX));
  EXPECT_EQ(HitRate(30'000'000, 1), WrapToInt32(3'000'000'000LL));
}

class RoundEndTest : public RoundTest {
 protected:
  bool Ended() const { return sim.scene.sceneChangeDelay != 0; }
};

TEST_F(RoundEndTest, EndsInUpdate7231WhenTheSkyIsEmpty) {
  round.roundFrame = 7230;
  round.spawnCount = 200;  // no more tomatoes due
  Frame();
  EXPECT_FALSE(Ended());
  EXPECT_EQ(round.roundFrame, 7231);
  Frame();
  EXPECT_TRUE(Ended());
  EXPECT_EQ(round.roundFrame, 7231) << "the clock stops in the ending update";
}

TEST_F(RoundEndTest, EndingStoresTheScoreAndHandsOverToTheResults) {
  round.roundFrame = 7300;
  round.score = 2000;
  round.hitCount = 60;
  round.shotCount = 80;
  round.maxCombo = 15;
  round.lastHitKind = 5;
  play.tomatoes[3].splatted = true;  // splats and potatoes do not hold the round
  play.shots[0].flying = true;
  sim.records.highScores[0] = 5000;
  Frame();

  EXPECT_EQ(round.score, 4250);
  EXPECT_EQ(round.hitRate, 75);
  EXPECT_EQ(sim.records.highScores[0], 5000);
  EXPECT_EQ(sim.records.highScores[1], 4250);
  EXPECT_EQ(sim.records.newRankIndex, 1);
  EXPECT_TRUE(std::filesystem::exists(Utf8Path(io.saveDir + "/破壊録")));
  EXPECT_EQ(round.lastHitKind, 3);
  EXPECT_EQ(sim.scene.pendingScene, SceneResults);
  // The loop has already counted the delay down once this frame.
  EXPECT_EQ(sim.scene.sceneChangeDelay, 179);
  EXPECT_EQ(sim.scene.sceneTimer, 120);
  EXPECT_EQ(media.Calls("play "), (std::vector<std::string>{PlayLine(sndWhistle)}));
  EXPECT_EQ(media.Calls("stop "), (std::vector<std::string>{StopLine(bgmPlay)}));
}

TEST_F(RoundEndTest, ARoundWithoutShotsEndsWithZeroes) {
  round.roundFrame = 7231;
  round.score = 0;
  round.hitRate = 55;  // last round's
  Frame();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(round.score, 0);
  EXPECT_EQ(round.hitRate, 0);
  EXPECT_EQ(round.lastHitKind, -2);
  EXPECT_EQ(sim.records.newRankIndex, 0);
}

TEST_F(RoundEndTest, LatestEndIsUpdate7411) {
  // A tomato starts in update 7231 at speed 3 while another is still
  // falling at the end test (it drops out in that same update).
  round.roundFrame = 7230;
  round.spawnCount = 103;
  round.spawnJitter = 21;  // due at 7231
  play.tomatoes[5].falling = true;
  play.tomatoes[5].vy = 5.0f;
  play.tomatoes[5].y = 495.0f;  // 500 after update 7230, out (505) in 7231
  while (!Ended()) {
    if (round.spawnCount == 104) play.tomatoes[0].vy = 3.0f;  // slowest fall
    ASSERT_LT(round.roundFrame, 8000);
    Frame();
  }
  EXPECT_EQ(round.spawnCount, 104);
  EXPECT_EQ(round.roundFrame, 7411);
}

}  // namespace
}  // namespace hb::testing
