// The play scene frame by frame: intro, running, pause, closing; and the
// update's own steps (potatoes, tomatoes, popups, firing).
#include "round/play_scene.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/state_hash.h"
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
  sim.scene.sceneChangeDelay = 1;
  sim.scene.sceneTimer = 320;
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
  EXPECT_EQ(sim.scene.currentScene, ScenePlay);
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
  EXPECT_EQ(sim.scene.pendingScene, SceneResults);
  EXPECT_TRUE(round.paused);
  EXPECT_TRUE(PauseCaptionDrawn());
  Hold(key::kSpace, false);
  Frame();  // closing frames: START is not read
  Hold(key::kSpace, true);
  Frame();
  EXPECT_TRUE(round.paused);
  EXPECT_TRUE(PauseCaptionDrawn());

  // The next round, straight after its intro.
  ResetRound(play, sim.rng);
  sim.scene = SceneRegisters{};
  sim.scene.currentScene = ScenePlay;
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
  ASSERT_EQ(sim.scene.pendingScene, SceneResults);
  Hold(key::kUp, true);
  Hold(key::kZ, true);
  for (int k = 1; k <= 178; ++k) {
    Frame();
    ASSERT_EQ(sim.overlays.flashState != 0, k >= 140) << k;
    ASSERT_EQ(sim.scene.currentScene, k < 178 ? ScenePlay : SceneResults) << k;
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
    ResetRound(play, sim.rng);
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

// The sounds a frame played and stopped, in order.
std::vector<std::string> SoundLines(const FakeMedia& media) {
  std::vector<std::string> out;
  for (const std::string& line : media.log) {
    if (line.rfind("play ", 0) == 0 || line.rfind("stop ", 0) == 0) out.push_back(line);
  }
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two games from the same start and the same keys, one drawing every frame
// and one drawing none, through the end of the intro, a stretch of play
// with shots, hits, splats and popups, and the end of the round up to the
// results: the state after every frame, the sounds and the saved record
// are the same.
TEST(PlaySceneWithoutPictures, PlaysTheSameRoundAsWithPictures) {
  FakeMedia drawnMedia, bareMedia;
  ScratchDir drawnDir, bareDir;
  Game drawn{drawnMedia}, bare{bareMedia};
  StartRoundGame(drawn, drawnDir.Path());
  StartRoundGame(bare, bareDir.Path());
  for (Game* g : {&drawn, &bare}) g->sim.scene.sceneTimer = 45;  // the jingle and music to come

  RawInput raw;
  int frame = 0;
  const auto step = [&] {
    // Z pressed every other frame; Up, then Down, held for a while in turn.
    raw.keys[key::kZ] = frame % 2 == 0 ? 1 : 0;
    raw.keys[key::kUp] = frame % 120 < 30 ? 1 : 0;
    raw.keys[key::kDown] = frame % 120 >= 60 && frame % 120 < 90 ? 1 : 0;
    drawnMedia.Clear();
    bareMedia.Clear();
    RunFrame(drawn.sim, drawn.io, raw, FramePicture::Draw);
    RunFrame(bare.sim, bare.io, raw, FramePicture::Skip);
    ++frame;
    ASSERT_EQ(HashSimulation(bare.sim), HashSimulation(drawn.sim)) << "frame " << frame;
    ASSERT_EQ(SoundLines(bareMedia), SoundLines(drawnMedia)) << "frame " << frame;
  };

  for (int i = 0; i < 45 + 600; ++i) ASSERT_NO_FATAL_FAILURE(step());
  ASSERT_GT(drawn.sim.play.round.hitCount, 0) << "the stretch of play held hits";
  ASSERT_GT(drawn.sim.play.railSoundCounter, 0);

  for (Game* g : {&drawn, &bare}) g->sim.play.round.roundFrame = 7190;
  while (drawn.sim.scene.currentScene == ScenePlay && frame < 2000) {
    ASSERT_NO_FATAL_FAILURE(step());
  }
  ASSERT_EQ(drawn.sim.scene.currentScene, SceneResults);
  EXPECT_EQ(bare.sim.play.round.score, drawn.sim.play.round.score);
  EXPECT_EQ(bare.sim.records.newRankIndex, drawn.sim.records.newRankIndex);
  const std::string record = FileText(drawnDir.File("破壊録"));
  EXPECT_FALSE(record.empty());
  EXPECT_EQ(FileText(bareDir.File("破壊録")), record);
}

}  // namespace
}  // namespace hb::testing
