// The options screen: volume steps with their repeat, the hit-sound set, and
// leaving with B, which stores the settings.
#include "screens/options_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "screen_harness.h"

namespace hb {
namespace {

using testing::ScreenHarness;
using testing::TraceLine;

void OpenOptions(ScreenHarness& h, std::int32_t row) {
  h.sim.scene.currentScene = SceneOptions;
  h.sim.screens.optionsMenu.cursor = row;
}

std::int32_t& VolumeOnRow(Simulation& sim, std::int32_t row) {
  return row == optionsRowSe ? sim.settings.seVolume : sim.settings.bgmVolume;
}

// How many times this frame applied the volumes of the row's sounds, and
// whether every volume set carries the setting's current value.
int AppliesThisFrame(ScreenHarness& h, std::int32_t row) {
  const std::vector<std::string> calls = h.media.Calls("volume");
  const int perApply = row == optionsRowSe ? kSeCount : kBgmCount;
  EXPECT_EQ(calls.size() % perApply, 0u);
  const std::int32_t setting = VolumeOnRow(h.sim, row);
  const std::size_t last =
      calls.size() < static_cast<std::size_t>(perApply) ? 0 : calls.size() - perApply;
  for (std::size_t i = last; i < calls.size(); ++i) {
    const int slot = static_cast<int>(i % perApply);
    const int handle = testing::kSoundHandleBase + (row == optionsRowSe ? slot : bgmTitle + slot);
    const std::int32_t base = row == optionsRowSe ? 100 : (slot == 0 ? 100 : 80);
    EXPECT_EQ(calls[i],
              "volume " + std::to_string(handle) + " " + std::to_string(VolumeFor(base, setting)));
  }
  return static_cast<int>(calls.size()) / perApply;
}

std::vector<unsigned char> SettingsBytes(const ScreenHarness& h) {
  std::ifstream in(h.io.saveDir + "/system", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OptionsVolume, AHeldKeyStepsOnceThenEveryFrameFromTheThirtyFirst) {
  struct Case {
    std::int32_t row;
    int key;
    int direction;
  };
  for (const Case c : {Case{optionsRowSe, key::kRight, +1}, Case{optionsRowBgm, key::kLeft, -1}}) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row);
    ScreenHarness h;
    OpenOptions(h, c.row);
    VolumeOnRow(h.sim, c.row) = 50;
    for (int held = 1; held <= 40; ++held) {
      SCOPED_TRACE(held);
      h.Frame({c.key});
      const bool due = held == 1 || held > 30;
      const int steps = held <= 30 ? 1 : held - 29;
      EXPECT_EQ(VolumeOnRow(h.sim, c.row), 50 + c.direction * steps);
      EXPECT_EQ(AppliesThisFrame(h, c.row), due ? 1 : 0);
    }
    EXPECT_EQ(VolumeOnRow(h.sim, c.row), 50 + c.direction * 11);
    h.Frame();  // released: the count starts again
    h.Frame({c.key});
    EXPECT_EQ(VolumeOnRow(h.sim, c.row), 50 + c.direction * 12);
    EXPECT_TRUE(h.TakeTrace({"play"}).empty());
  }
}

// One due frame: Left steps down first, then Right up, each applied; a
// stored value beyond 0..100 only comes back towards it.
TEST(OptionsVolume, OneStepFromEveryKindOfValue) {
  constexpr int L = 1, R = 2, LR = 3;
  struct Case {
    std::int32_t from;
    int keys;
    std::int32_t to;
    int applies;
  };
  const Case cases[] = {
      {50, LR, 50, 2},
      {0, LR, 1, 1},
      {100, LR, 100, 2},
      {1, LR, 1, 2},
      {99, LR, 99, 2},
      {100, R, 100, 0},
      {0, L, 0, 0},
      {50, L, 49, 1},
      {150, R, 150, 0},
      {150, L, 149, 1},
      {150, LR, 149, 1},
      {-5, L, -5, 0},
      {-5, R, -4, 1},
      {-5, LR, -4, 1},
      {INT32_MIN, R, INT32_MIN + 1, 1},
      {INT32_MIN, L, INT32_MIN, 0},
      {INT32_MAX, L, INT32_MAX - 1, 1},
      {INT32_MAX, R, INT32_MAX, 0},
  };
  for (const std::int32_t row : {optionsRowSe, optionsRowBgm}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "row " << row << " from " << c.from << " keys " << c.keys);
      ScreenHarness h;
      OpenOptions(h, row);
      VolumeOnRow(h.sim, row) = c.from;
      std::int32_t& other = VolumeOnRow(h.sim, 1 - row);
      other = 77;
      if (c.keys == L) h.Frame({key::kLeft});
      if (c.keys == R) h.Frame({key::kRight});
      if (c.keys == LR) h.Frame({key::kLeft, key::kRight});
      EXPECT_EQ(VolumeOnRow(h.sim, row), c.to);
      EXPECT_EQ(other, 77);
      EXPECT_EQ(AppliesThisFrame(h, row), c.applies);
    }
  }
}

// A step is heard at once: the sounds of its row get the new volume on the
// frame it is made, and the other row's sounds keep theirs.
TEST(OptionsVolume, AStepSetsTheNewVolumeOnEverySoundOfItsRow) {
  struct Case {
    std::int32_t row, from;
    int key;
    std::vector<std::string> volumes;
  };
  std::vector<std::string> everyEffectAt2;
  for (int slot = 0; slot < kSeCount; ++slot) {
    everyEffectAt2.push_back("volume " + std::to_string(testing::kSoundHandleBase + slot) + " 2");
  }
  const std::string title = std::to_string(testing::kSoundHandleBase + bgmTitle);
  const std::string play = std::to_string(testing::kSoundHandleBase + bgmPlay);
  const Case cases[] = {
      {optionsRowBgm, 51, key::kLeft, {"volume " + title + " 127", "volume " + play + " 102"}},
      {optionsRowSe, 0, key::kRight, everyEffectAt2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row);
    ScreenHarness h;
    OpenOptions(h, c.row);
    VolumeOnRow(h.sim, c.row) = c.from;
    h.Frame({c.key});
    EXPECT_EQ(h.media.Calls("volume"), c.volumes);
  }
}

TEST(OptionsVolume, TheSetRowStepsNoVolume) {
  ScreenHarness h;
  OpenOptions(h, optionsRowSeSet);
  h.sim.settings.seVolume = 50;
  h.sim.settings.bgmVolume = 50;
  for (int i = 0; i < 40; ++i) h.Frame({key::kLeft});
  EXPECT_EQ(h.sim.settings.seVolume, 50);
  EXPECT_EQ(h.sim.settings.bgmVolume, 50);
  EXPECT_EQ(h.sim.screens.volumeHoldCounter, 40);
}

// The hold is counted on every row and only on frames that take input, and
// nothing resets it when the screen is entered again.
TEST(OptionsVolume, TheHoldCountCarriesAcrossRowsAndVisits) {
  ScreenHarness h;
  OpenOptions(h, optionsRowSeSet);
  h.sim.settings.seVolume = 50;
  for (int i = 0; i < 35; ++i) h.Frame({key::kRight});
  h.Frame({key::kRight, key::kDown});  // onto "SE": the fast repeat goes on at once
  EXPECT_EQ(h.sim.screens.optionsMenu.cursor, optionsRowSe);
  EXPECT_EQ(h.sim.settings.seVolume, 51);

  ScreenHarness later;  // coming back from the title with Right still held
  OpenOptions(later, optionsRowSe);
  later.sim.settings.seVolume = 50;
  later.sim.screens.volumeHoldCounter = 35;
  later.sim.scene.sceneTimer = 3;
  for (int i = 0; i < 3; ++i) later.Frame({key::kRight});
  EXPECT_EQ(later.sim.screens.volumeHoldCounter, 35);
  EXPECT_EQ(later.sim.settings.seVolume, 50);
  later.Frame({key::kRight});
  EXPECT_EQ(later.sim.screens.volumeHoldCounter, 36);
  EXPECT_EQ(later.sim.settings.seVolume, 51);
}

TEST(OptionsVolume, AHoldBeyondTheCounterRangeKeepsRepeating) {
  ScreenHarness h;
  OpenOptions(h, optionsRowSe);
  h.sim.settings.seVolume = 50;
  h.sim.screens.volumeHoldCounter = INT32_MAX - 1;
  for (int i = 0; i < 3; ++i) h.Frame({key::kRight});
  EXPECT_EQ(h.sim.screens.volumeHoldCounter, INT32_MAX);
  EXPECT_EQ(h.sim.settings.seVolume, 53);
}

TEST(OptionsSeSet, ACyclesTheSetOnItsRowOnlyAndSilently) {
  struct Case {
    std::int32_t row, from, to;
  };
  const Case cases[] = {{optionsRowSeSet, 0, 1},
                        {optionsRowSeSet, 1, 2},
                        {optionsRowSeSet, 2, 0},
                        {optionsRowSeSet, 7, 0},
                        {optionsRowSeSet, -3, -2},
                        {optionsRowSeSet, INT32_MIN, INT32_MIN + 1},
                        {optionsRowSeSet, INT32_MAX, 0},
                        {optionsRowSe, 1, 1},
                        {optionsRowBgm, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " from " << c.from);
    ScreenHarness h;
    OpenOptions(h, c.row);
    h.sim.settings.seSet = c.from;
    h.Frame({key::kZ});
    EXPECT_EQ(h.sim.settings.seSet, c.to);
    EXPECT_TRUE(h.TakeTrace({"play"}).empty());
  }
}

// Only the frame a key goes down counts, even if it went down while the
// input was still closed.
TEST(OptionsSeSet, AAndBHeldFromBeforeDoNothing) {
  ScreenHarness h;
  OpenOptions(h, optionsRowSeSet);
  h.sim.scene.sceneTimer = 2;
  for (int i = 0; i < 6; ++i) h.Frame({key::kZ, key::kX});
  EXPECT_EQ(h.sim.settings.seSet, 0);
  EXPECT_EQ(h.sim.scene.sceneChangeDelay, 0);
  EXPECT_TRUE(SettingsBytes(h).empty());
}

TEST(OptionsSeSet, AActsOnTheRowTheCursorHasJustMovedTo) {
  ScreenHarness h;
  OpenOptions(h, optionsRowSe);
  h.Frame({key::kUp, key::kZ});
  EXPECT_EQ(h.sim.screens.optionsMenu.cursor, optionsRowSeSet);
  EXPECT_EQ(h.sim.settings.seSet, 1);
}

TEST(OptionsLeave, BStoresTheSettingsAndAsksForTheTitle) {
  struct Case {
    std::int32_t row;
    bool alsoA;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {optionsRowSe, false, {40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {optionsRowSeSet, true, {40, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},  // the set changes first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " with A " << c.alsoA);
    ScreenHarness h;
    OpenOptions(h, c.row);
    h.sim.settings = Settings{40, 0, 1};
    ASSERT_TRUE(SettingsBytes(h).empty());
    h.sim.frame = 9;
    if (c.alsoA) {
      h.Frame({key::kX, key::kZ});
    } else {
      h.Frame({key::kX});
    }
    EXPECT_EQ(SettingsBytes(h), c.bytes);
    EXPECT_EQ(h.TakeTrace({"play", "save"}),
              (std::vector<std::string>{TraceLine(10, "play", "sndCancel"),
                                        TraceLine(10, "save", "settings")}));
    const SceneRegisters& s = h.sim.scene;
    EXPECT_EQ(s.pendingScene, SceneTitle);
    EXPECT_EQ(s.sceneChangeDelay, 40 - 1);
    EXPECT_EQ(s.sceneTimer, 60);
    EXPECT_EQ(h.sim.overlays.flashState, 1);

    for (int i = 0; i < 37; ++i) h.Frame({key::kX});  // held or not, no second save
    h.Frame();
    h.Frame({key::kX});
    EXPECT_TRUE(h.TakeTrace({"play", "save"}).empty());
    EXPECT_EQ(s.currentScene, SceneTitle);
  }
}

TEST(OptionsLeave, NoInputWhileTheTimerRuns) {
  ScreenHarness h;
  OpenOptions(h, optionsRowSeSet);
  h.sim.scene.sceneTimer = 2;
  h.Frame({key::kX, key::kZ, key::kDown, key::kRight});
  EXPECT_TRUE(SettingsBytes(h).empty());
  EXPECT_EQ(h.sim.settings.seSet, 0);
  EXPECT_EQ(h.sim.screens.optionsMenu.cursor, optionsRowSeSet);
  EXPECT_EQ(h.sim.screens.volumeHoldCounter, 0);
  EXPECT_TRUE(h.TakeTrace().empty());
}

TEST(OptionsDrawing, PictureThenPanelThenTheValuesBesideTheLabels) {
  ScreenHarness h;
  OpenOptions(h, optionsRowBgm);
  h.sim.settings = Settings{-5, 100, 2};
  h.sim.scene.sceneTimer = 2;  // drawn while the input waits, too
  h.Frame();
  const std::vector<std::string>& log = h.media.log;

  // The picture under the panel: the grey box (240, 280)-(420, 360) with
  // "BGM" lit by a bar 100 wide and 24 high; the values 100 pixels right of
  // the labels, drawn over the panel.
  EXPECT_EQ(log.front(), "clear");
  EXPECT_EQ(h.media.Calls("image").size(), 1u);
  EXPECT_TRUE(testing::InOrder(
      log,
      {"clear", "image 0 0 51 0", "box 240 280 420 360 E1E1E1", "box 240 308 340 332 8080C8",
       "text 240 280 000000 20 SE", "text 240 308 000000 20 BGM", "text 240 336 000000 20 SE SET",
       "text 340 280 000000 20 -5％", "text 340 308 000000 20 100％", "text 340 336 000000 20 2"}));
  EXPECT_EQ(h.media.Calls("text ").size(), 3u + 3u);
}

}  // namespace
}  // namespace hb
