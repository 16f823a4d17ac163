// The checksum of the simulation that replays carry, and the frame loop run
// without its picture: the state it reaches is the same frame for frame.
#include "game/state_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/stats.h"
#include "frame/frame_loop.h"
#include "frame/game.h"
#include "media/null_media.h"
#include "support/captured_text.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

// The keys of a short session: into the options, the SE volume turned down
// and out again, then a round started, with the cannon moving and a shot
// every ten frames once the round's clock runs.
RawInput ScriptedInput(int frame) {
  RawInput raw;
  auto down = [&raw](int k) { raw.keys[k] = 1; };
  if (frame == 2) down(key::kDown);  // the title's cursor to 設定
  if (frame == 4) down(key::kZ);     // the options open on frame 43, answer from 83
  if (frame >= 90 && frame < 130) down(key::kLeft);
  if (frame == 140) down(key::kX);  // back to the title, which answers from 239
  if (frame == 260) down(key::kUp);
  if (frame == 262) down(key::kZ);  // スタート: the round's clock runs from 621
  if (frame >= 630 && frame % 10 == 0) down(key::kZ);
  if (frame >= 650 && frame < 700) down(key::kUp);
  if (frame >= 760 && frame < 840) down(key::kDown);
  return raw;
}
constexpr int kScriptFrames = 900;

// A game started up in a folder of its own, its trace kept to be read back.
struct TracedGame {
  explicit TracedGame(Media& media) : game(media) {
    game.io.saveDir = dir.Path();
    game.io.trace.file = trace.File();
    EXPECT_EQ(StartUp(game.sim, game.io, FullScreenAnswer::Windowed), 0);
    game.sim.frame = 0;
  }
  ~TracedGame() { game.io.trace.file = nullptr; }
  FrameEnd Frame(FramePicture picture) {
    const FrameEnd end = RunFrame(game.sim, game.io, ScriptedInput(game.sim.frame), picture);
    ++game.sim.frame;
    return end;
  }

  testing::ScratchDir dir;
  testing::CapturedText trace;
  Game game;
};

// The simulation part way into the scripted round: tomatoes fall, potatoes
// fly, the cannon has moved.
Simulation PlayedSimulation() {
  NullMedia media;
  TracedGame played(media);
  for (int i = 0; i < 700; ++i) played.Frame(FramePicture::Skip);
  return played.game.sim;
}

TEST(StateHash, IsTheSameForACopy) {
  const Simulation played = PlayedSimulation();
  ASSERT_EQ(played.scene.currentScene, ScenePlay);
  ASSERT_GT(played.play.round.shotCount, 0);
  const Simulation copy = played;
  EXPECT_EQ(HashSimulation(copy), HashSimulation(played));
  EXPECT_EQ(HashSimulation(played), HashSimulation(played));  // hashing changes nothing
  EXPECT_EQ(HashSimulation(Simulation{}), HashSimulation(Simulation{}));
}

// Every part of the playing state counts in the checksum; the high scores
// and settings, which come from the run's folder, do not.
TEST(StateHash, CoversThePlayingStateButNotTheSavedData) {
  struct Case {
    bool counted;
    const char* what;
    std::function<void(Simulation&)> change;
  };
  const Case cases[] = {
      {true, "the frame", [](Simulation& s) { s.frame += 1; }},
      {true, "the scene timer", [](Simulation& s) { s.scene.sceneTimer += 1; }},
      {true, "the pending scene", [](Simulation& s) { s.scene.pendingScene = SceneResults; }},
      {true, "a cover's counter", [](Simulation& s) { s.overlays.howToCounter += 1; }},
      {true, "a tomato's x", [](Simulation& s) { s.play.tomatoes[3].x += 1.0f; }},
      {true, "a tomato's x by the least step",
       [](Simulation& s) {
         float& x = s.play.tomatoes[3].x;
         x = std::nextafter(x, 1e9f);
       }},
      {true, "the last tomato's cell",
       [](Simulation& s) { s.play.tomatoes[kSlotCount - 1].image ^= 1; }},
      {true, "the last popup's age", [](Simulation& s) { s.play.popups[kSlotCount - 1].age += 1; }},
      {true, "a potato in flight", [](Simulation& s) { s.play.shots[0].flying ^= true; }},
      {true, "the cannon's y", [](Simulation& s) { s.play.cannon.y += 0.5f; }},
      {true, "the score", [](Simulation& s) { s.play.round.score += 10; }},
      {true, "the pause", [](Simulation& s) { s.play.round.paused ^= true; }},
      {true, "a key hold", [](Simulation& s) { s.input.keyHold[key::kZ] += 1; }},
      {true, "the last key's hold", [](Simulation& s) { s.input.keyHold[kKeyCount - 1] += 1; }},
      {true, "a pad hold", [](Simulation& s) { s.input.padHold[kPadBitCount - 1] += 1; }},
      {true, "the random numbers, one draw on", [](Simulation& s) { RandomUpTo(s.rng, 100); }},
      {true, "the tomato animation clock", [](Simulation& s) { s.play.tomatoFrameClock += 1.0f; }},
      {true, "the options cursor", [](Simulation& s) { s.screens.optionsMenu.cursor += 1; }},
      {true, "the results frame", [](Simulation& s) { s.screens.resultsFrame += 1; }},

      {false, "the best score", [](Simulation& s) { s.records.highScores[0] += 100; }},
      {false, "the tenth score", [](Simulation& s) { s.records.highScores[9] = 5; }},
      {false, "the new rank", [](Simulation& s) { s.records.newRankIndex = 3; }},
      {false, "the SE volume", [](Simulation& s) { s.settings.seVolume = 40; }},
      {false, "the BGM volume", [](Simulation& s) { s.settings.bgmVolume = 0; }},
      {false, "the SE set", [](Simulation& s) { s.settings.seSet = 2; }},
  };
  const Simulation played = PlayedSimulation();
  const std::uint64_t before = HashSimulation(played);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Simulation changed = played;
    c.change(changed);
    EXPECT_EQ(HashSimulation(changed) != before, c.counted);
  }
}

// Replays recorded by one build are checked by the next: the checksum of a
// given state must not move between builds. A change of the state records
// or of the hashing changes this value and makes every recorded replay fail
// its checks, which must be a decision, not an accident.
TEST(StateHash, OfTheStartingStateIsFixed) {
  Simulation start;
  SeedRandom(start.rng, 20261215);
  EXPECT_EQ(HashSimulation(start), 0x59a58a027f497407u);
}

// Is this line a drawing call of the fake media?
bool IsDrawing(const std::string& line) {
  for (const char* call : {"clear", "blend ", "bright ", "box ", "circle ", "image ", "imagec ",
                           "deftext ", "text ", "show ", "present"}) {
    if (line.rfind(call, 0) == 0) return true;
  }
  return false;
}

TEST(FrameWithoutPicture, ReachesTheSameStateAndEventsEveryFrame) {
  testing::FakeMedia drawnMedia, bareMedia;
  TracedGame drawn(drawnMedia), bare(bareMedia);
  int drawingCalls = 0;
  for (int frame = 0; frame < kScriptFrames; ++frame) {
    drawnMedia.Clear();
    bareMedia.Clear();
    ASSERT_EQ(drawn.Frame(FramePicture::Draw), FrameEnd::Present);
    ASSERT_EQ(bare.Frame(FramePicture::Skip), FrameEnd::Present);
    ASSERT_EQ(HashSimulation(bare.game.sim), HashSimulation(drawn.game.sim)) << "frame " << frame;
    for (const std::string& line : drawnMedia.log) drawingCalls += IsDrawing(line) ? 1 : 0;
    for (const std::string& line : bareMedia.log) {
      ASSERT_FALSE(IsDrawing(line)) << "frame " << frame << " drew " << line;
    }
  }
  EXPECT_GT(drawingCalls, kScriptFrames);  // the drawn game did draw

  // The session went where the script leads: options, back, into a round
  // with shots.
  const std::string trace = drawn.trace.Text();
  for (const char* line : {"42 scene SceneOptions", "140 save settings", "178 scene SceneTitle",
                           "300 scene ScenePlay", "630 play sndFire"}) {
    EXPECT_NE(trace.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }
  EXPECT_EQ(bare.trace.Text(), trace);

  // And what the checksum leaves out is the same too.
  testing::CapturedText drawnStats, bareStats;
  WriteStats(drawnStats.File(), drawn.game.sim, kScriptFrames);
  WriteStats(bareStats.File(), bare.game.sim, kScriptFrames);
  EXPECT_NE(drawnStats.Text(), "");
  EXPECT_EQ(bareStats.Text(), drawnStats.Text());
  EXPECT_EQ(drawn.game.sim.settings.seVolume, 89);  // 11 steps down
}

}  // namespace
}  // namespace hb
