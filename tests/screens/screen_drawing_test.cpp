// Drawing a screen only paints: the simulation it is drawn from is the same
// afterwards, to the last field.
#include <gtest/gtest.h>

#include <cstring>

#include "game/state_hash.h"
#include "screen_harness.h"
#include "screens/options_screen.h"
#include "screens/results_screen.h"
#include "screens/title_screen.h"

namespace hb {
namespace {

using testing::ScreenHarness;

// Everything the checksum leaves out is compared on its own.
void ExpectSameSimulation(const Simulation& after, const Simulation& before) {
  EXPECT_EQ(HashSimulation(after), HashSimulation(before));
  EXPECT_TRUE(after.rng.mt == before.rng.mt);
  for (int i = 0; i < kHighScoreCount; ++i) {
    EXPECT_EQ(after.records.highScores[i], before.records.highScores[i]) << "entry " << i;
  }
  EXPECT_EQ(after.records.newRankIndex, before.records.newRankIndex);
  EXPECT_EQ(after.settings.seVolume, before.settings.seVolume);
  EXPECT_EQ(after.settings.bgmVolume, before.settings.bgmVolume);
  EXPECT_EQ(after.settings.seSet, before.settings.seSet);
  for (const auto menu : {&ScreenState::titleMenu, &ScreenState::optionsMenu}) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ((after.screens.*menu).labels[i], (before.screens.*menu).labels[i]) << "label " << i;
    }
  }
}

TEST(ScreenDrawing, ChangesNothingInTheSimulation) {
  struct Case {
    const char* what;
    SceneId scene;
    ScreenHarness::DrawFunction draw;
    std::int32_t timer, delay;
  };
  const Case cases[] = {
      {"title, its music due", SceneTitle, DrawTitleScreen, 1, 0},
      {"title, a change pending", SceneTitle, DrawTitleScreen, 40, 12},
      {"options, taking input", SceneOptions, DrawOptionsScreen, 0, 0},
      {"options, waiting", SceneOptions, DrawOptionsScreen, 2, 0},
      {"results, mid-reveal", SceneResults, DrawResults, 30, 0},
      {"results, all out", SceneResults, DrawResults, 0, 0},
      {"results, after Start", SceneResults, DrawResults, 20, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenHarness h;
    // A simulation well away from its start values: a few frames of the
    // screen with keys held, the generator moved on, and every counter the
    // screens read at an odd value.
    h.sim.scene.currentScene = c.scene;
    h.sim.scene.sceneTimer = 3;
    for (int i = 0; i < 3; ++i) h.Frame({key::kRight, key::kSpace});
    for (int i = 0; i < 5; ++i) RandomUpTo(h.sim.rng, 1000);
    Simulation& sim = h.sim;
    sim.scene.sceneTimer = c.timer;
    sim.scene.sceneChangeDelay = c.delay;
    sim.screens.titleMenu.cursor = 2;
    sim.screens.optionsMenu.cursor = 1;
    sim.screens.volumeHoldCounter = 35;
    sim.screens.resultsFrame = 7;
    sim.settings = Settings{-5, 150, 2};
    const std::int32_t table[kHighScoreCount] = {9000, 8000, 7000, 6000, 5000,
                                                 4321, 4000, 3000, 2000, 1000};
    std::memcpy(sim.records.highScores, table, sizeof table);
    sim.records.newRankIndex = 5;
    sim.play.round.maxCombo = 12;
    sim.play.round.hitRate = 87;
    sim.play.round.score = 4321;
    sim.overlays.flashState = coverHold;
    sim.overlays.flashCounter = 17;

    const Simulation before = sim;
    const std::vector<std::string> first = h.Draw(c.draw);
    ASSERT_FALSE(first.empty());  // it did draw
    ExpectSameSimulation(sim, before);
    EXPECT_EQ(h.Draw(c.draw), first);  // so a second picture is the same
    ExpectSameSimulation(sim, before);
  }
}

}  // namespace
}  // namespace hb
