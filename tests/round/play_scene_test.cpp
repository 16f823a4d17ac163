// The play scene frame by frame: intro, running, pause, closing; and the
// update's own steps (potatoes, tomatoes, popups, firing).
#include "round/play_scene.h"

#include <algorithm>

#include "round/round_update.h"
#include "round_test_support.h"

namespace hb::testing {
namespace {

const std::string kPauseCaption = "text 200 240 000000 22 きゅうけい";

class PlaySceneTest : public RoundTest {
 protected:
  bool PauseCaptionDrawn() const { return media.Has(kPauseCaption); }
};

TEST_F(PlaySceneTest, IntroPlaysItsSoundsAndTheRoundStartsWhenTheTimerIsOut) {
  // As the title's start leaves it on the play scene's first frame.
  game->scene.sceneChangeDelay = 1;
  game->scene.sceneTimer = 320;
  Hold(key::kUp, true);
  std::vector<int> jingleAt, musicAt;
  for (int k = 0; k <= 320; ++k) {
    Frame();
    if (media.Has(PlayLine(sndJingle1))) jingleAt.push_back(k);
    if (media.Has(PlayLine(bgmPlay, PlayMode::Loop))) musicAt.push_back(k);
    EXPECT_EQ(round.roundFrame, k < 320 ? 0 : 1) << k;
    EXPECT_EQ(play.cannon.y, k < 320 ? 235.0f : 232.5f) << k;
  }
  EXPECT_EQ(jingleAt, std::vector<int>{280});  // the body sees sceneTimer 40
  EXPECT_EQ(musicAt, std::vector<int>{319});   // and 1
  EXPECT_EQ(game->scene.currentScene, ScenePlay);
}

TEST_F(PlaySceneTest, PausingFrameUpdatesButHoldsTheClockAndResumingFrameMovesNothing) {
  Hold(key::kUp, true);
  Frame();
  ASSERT_EQ(round.roundFrame, 1);
  ASSERT_EQ(play.cannon.y, 232.5f);

  Hold(key::kSpace, true);  // pause
  Frame();
  EXPECT_TRUE(round.paused);
  EXPECT_EQ(play.cannon.y, 230.0f) << "the pausing frame still updates";
  EXPECT_EQ(round.roundFrame, 1);
  EXPECT_TRUE(PauseCaptionDrawn());

  Frame();  // still held: no toggle
  Hold(key::kSpace, false);
  Frame();
  EXPECT_TRUE(round.paused);
  EXPECT_EQ(play.cannon.y, 230.0f);
  EXPECT_EQ(round.roundFrame, 1);
  EXPECT_TRUE(PauseCaptionDrawn());

  Hold(key::kSpace, true);  // resume
  Frame();
  EXPECT_FALSE(round.paused);
  EXPECT_EQ(play.cannon.y, 230.0f) << "the resuming frame moves nothing";
  EXPECT_EQ(round.roundFrame, 2);
  EXPECT_FALSE(PauseCaptionDrawn());

  Frame();
  EXPECT_EQ(play.cannon.y, 227.5f);
  EXPECT_EQ(round.roundFrame, 3);
}

TEST_F(PlaySceneTest, PauseOnTheLastFrameOfARoundHoldsIntoTheNextRound) {
  round.roundFrame = 7231;
  round.spawnCount = 200;
  Hold(key::kSpace, true);
  Frame();
  EXPECT_EQ(game->scene.pendingScene, SceneResults);
  EXPECT_TRUE(round.paused);
  EXPECT_TRUE(PauseCaptionDrawn());
  Hold(key::kSpace, false);
  Frame();  // closing frames: START is not read
  Hold(key::kSpace, true);
  Frame();
  EXPECT_TRUE(round.paused);
  EXPECT_TRUE(PauseCaptionDrawn());

  // The next round, straight after its intro.
  ResetRound(play, game->rng);
  game->scene = SceneRegisters{};
  game->scene.currentScene = ScenePlay;
  Hold(key::kSpace, false);
  Hold(key::kUp, true);
  Frame();
  EXPECT_TRUE(round.paused);
  EXPECT_EQ(round.roundFrame, 0);
  EXPECT_EQ(play.cannon.y, 235.0f);
  Hold(key::kSpace, true);
  Frame();
  EXPECT_FALSE(round.paused);
  EXPECT_EQ(round.roundFrame, 1);
}

TEST_F(PlaySceneTest, ClosingFramesFlashAtDelay40AndSwitchToTheResults) {
  round.roundFrame = 7231;
  round.spawnCount = 200;
  Frame();  // frame R: the round ends
  ASSERT_EQ(game->scene.pendingScene, SceneResults);
  Hold(key::kUp, true);
  Hold(key::kZ, true);
  for (int k = 1; k <= 178; ++k) {
    Frame();
    ASSERT_EQ(game->overlays.flashState != 0, k >= 140) << k;
    ASSERT_EQ(game->scene.currentScene, k < 178 ? ScenePlay : SceneResults) << k;
    ASSERT_EQ(play.cannon.y, 235.0f);
    ASSERT_EQ(round.shotCount, 0);
    ASSERT_EQ(round.roundFrame, 7231);
  }
}

TEST_F(PlaySceneTest, HoldingZFiresOnePotatoFromTheCannon) {
  play.cannon.y = 100.0f;
  play.shots[0].spent = true;  // busy slots are skipped
  Hold(key::kZ, true);
  Frame();
  EXPECT_EQ(round.shotCount, 1);
  const Shot& shot = play.shots[1];
  EXPECT_TRUE(shot.flying);
  EXPECT_EQ(shot.x, 64.0f) << "fired after this update's moves";
  EXPECT_EQ(shot.y, 100.0f);
  EXPECT_EQ(media.Calls("play "), std::vector<std::string>{PlayLine(sndFire)});
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(round.shotCount, 1);
  Hold(key::kZ, false);
  Frame();
  Hold(key::kZ, true);
  Frame();
  EXPECT_EQ(round.shotCount, 2);
}

TEST_F(PlaySceneTest, NoFreePotatoSlotMeansNoShot) {
  for (Shot& shot : play.shots) {
    shot.spent = true;
    shot.x = -10000.0f;  // far from the right edge
  }
  Hold(key::kZ, true);
  Frame();
  EXPECT_EQ(round.shotCount, 0);
  EXPECT_TRUE(media.Calls("play ").empty());
}

TEST_F(PlaySceneTest, APotatoThatMissesBreaksTheChainOneThatHitDoesNot) {
  struct Case {
    bool flying;
    float x;
    int updates;
    std::int32_t combo;
    bool free;
  };
  for (const Case c : {Case{true, 621.0f, 2, 7, false},  // 646: not yet past
                       Case{true, 621.0f, 3, 0, true}, Case{false, 621.0f, 3, 7, true}}) {
    SCOPED_TRACE(::testing::Message() << c.flying << " " << c.updates);
    ResetRound(play, game->rng);
    round.combo = 7;
    play.shots[0].flying = c.flying;
    play.shots[0].spent = !c.flying;
    play.shots[0].x = c.x;
    for (int u = 0; u < c.updates; ++u) MoveShots(play);
    EXPECT_EQ(round.combo, c.combo);
    EXPECT_EQ(!play.shots[0].flying && !play.shots[0].spent, c.free);
  }
}

TEST_F(PlaySceneTest, TomatoesDropOutAndSplatsFlyOff) {
  Tomato& faller = play.tomatoes[0];
  faller.falling = true;
  faller.vy = 3.0f;
  faller.y = -32.0f;
  Tomato& splat = play.tomatoes[1];
  splat.splatted = true;
  splat.vx = 12.5f;
  splat.vy = 0.0f;
  splat.x = 637.0f;  // 662 after two moves, past it after three
  int fallerOutAfter = 0;
  for (int u = 1; u <= 200; ++u) {
    MoveTomatoesAndPopups(play);
    if (u <= 3) {
      EXPECT_EQ(splat.splatted, u < 3) << u;
    }
    if (!faller.falling && fallerOutAfter == 0) fallerOutAfter = u;
  }
  EXPECT_EQ(fallerOutAfter, 179);
  EXPECT_EQ(round.combo, 0);
}

TEST_F(PlaySceneTest, PopupRisesSlowsStopsAndEndsAfter90Updates) {
  ScorePopup& popup = play.popups[4];
  popup.active = true;
  popup.y = 100.0f;
  popup.vy = -0.15f;
  MoveTomatoesAndPopups(play);
  EXPECT_EQ(popup.y, 100.0f - 0.15f);
  EXPECT_EQ(popup.vy, static_cast<float>(static_cast<double>(-0.15f) + 0.1));
  MoveTomatoesAndPopups(play);
  const float lastVy = popup.vy;
  EXPECT_GT(lastVy, 0.0f) << "the update that reaches zero keeps its value";
  const float y = popup.y;
  MoveTomatoesAndPopups(play);
  EXPECT_EQ(popup.y, y + lastVy);
  EXPECT_EQ(popup.vy, 0.0f);
  for (int age = 4; age <= 90; ++age) MoveTomatoesAndPopups(play);
  EXPECT_TRUE(popup.active);
  EXPECT_EQ(popup.age, 90);
  MoveTomatoesAndPopups(play);
  EXPECT_FALSE(popup.active);
}

TEST_F(PlaySceneTest, LongestChainFollowsTheComboAfterEachUpdate) {
  round.combo = 4;
  round.maxCombo = 3;
  Frame();
  EXPECT_EQ(round.maxCombo, 4);
  round.combo = 1;
  Frame();
  EXPECT_EQ(round.maxCombo, 4);
}

}  // namespace
}  // namespace hb::testing
