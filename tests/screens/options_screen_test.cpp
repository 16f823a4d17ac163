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

constexpr std::int32_t kRowSe = 0;
constexpr std::int32_t kRowBgm = 1;
constexpr std::int32_t kRowSeSet = 2;

void OpenOptions(ScreenHarness& h, std::int32_t row) {
  h.game->scene.currentScene = SceneOptions;
  h.game->screens.optionsMenu.cursor = row;
}

std::int32_t& VolumeOnRow(Game& game, std::int32_t row) {
  return row == kRowSe ? game.settings.seVolume : game.settings.bgmVolume;
}

// How many times this frame applied the volumes of the row's sounds, and
// whether every volume set carries the setting's current value.
int AppliesThisFrame(ScreenHarness& h, std::int32_t row) {
  const std::vector<std::string> calls = h.media.Calls("volume");
  const int perApply = row == kRowSe ? kSeCount : kBgmCount;
  EXPECT_EQ(calls.size() % perApply, 0u);
  const std::int32_t setting = VolumeOnRow(*h.game, row);
  const std::size_t last =
      calls.size() < static_cast<std::size_t>(perApply) ? 0 : calls.size() - perApply;
  for (std::size_t i = last; i < calls.size(); ++i) {
    const int slot = static_cast<int>(i % perApply);
    const int handle = testing::kSoundHandleBase + (row == kRowSe ? slot : bgmTitle + slot);
    const std::int32_t base = row == kRowSe ? 100 : (slot == 0 ? 100 : 80);
    EXPECT_EQ(calls[i],
              "volume " + std::to_string(handle) + " " + std::to_string(VolumeFor(base, setting)));
  }
  return static_cast<int>(calls.size()) / perApply;
}

std::vector<unsigned char> SettingsBytes(const Game& game) {
  std::ifstream in(game.saveDir + "/system", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OptionsVolume, AHeldKeyStepsOnceThenEveryFrameFromTheThirtyFirst) {
  struct Case {
    std::int32_t row;
    int key;
    int direction;
  };
  for (const Case c : {Case{kRowSe, key::kRight, +1}, Case{kRowBgm, key::kLeft, -1}}) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row);
    ScreenHarness h;
    OpenOptions(h, c.row);
    VolumeOnRow(*h.game, c.row) = 50;
    for (int held = 1; held <= 40; ++held) {
      SCOPED_TRACE(held);
      h.Frame({c.key});
      const bool due = held == 1 || held > 30;
      const int steps = held <= 30 ? 1 : held - 29;
      EXPECT_EQ(VolumeOnRow(*h.game, c.row), 50 + c.direction * steps);
      EXPECT_EQ(AppliesThisFrame(h, c.row), due ? 1 : 0);
    }
    EXPECT_EQ(VolumeOnRow(*h.game, c.row), 50 + c.direction * 11);
    h.Frame();  // released: the count starts again
    h.Frame({c.key});
    EXPECT_EQ(VolumeOnRow(*h.game, c.row), 50 + c.direction * 12);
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
  for (const std::int32_t row : {kRowSe, kRowBgm}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "row " << row << " from " << c.from << " keys " << c.keys);
      ScreenHarness h;
      OpenOptions(h, row);
      VolumeOnRow(*h.game, row) = c.from;
      std::int32_t& other = VolumeOnRow(*h.game, 1 - row);
      other = 77;
      if (c.keys == L) h.Frame({key::kLeft});
      if (c.keys == R) h.Frame({key::kRight});
      if (c.keys == LR) h.Frame({key::kLeft, key::kRight});
      EXPECT_EQ(VolumeOnRow(*h.game, row), c.to);
      EXPECT_EQ(other, 77);
      EXPECT_EQ(AppliesThisFrame(h, row), c.applies);
    }
  }
}

TEST(OptionsVolume, TheSetRowStepsNoVolume) {
  ScreenHarness h;
  OpenOptions(h, kRowSeSet);
  h.game->settings.seVolume = 50;
  h.game->settings.bgmVolume = 50;
  for (int i = 0; i < 40; ++i) h.Frame({key::kLeft});
  EXPECT_EQ(h.game->settings.seVolume, 50);
  EXPECT_EQ(h.game->settings.bgmVolume, 50);
  EXPECT_EQ(h.game->screens.volumeHoldCounter, 40);
}

// The hold is counted on every row and only on frames that take input, and
// nothing resets it when the screen is entered again.
TEST(OptionsVolume, TheHoldCountCarriesAcrossRowsAndVisits) {
  ScreenHarness h;
  OpenOptions(h, kRowSeSet);
  h.game->settings.seVolume = 50;
  for (int i = 0; i < 35; ++i) h.Frame({key::kRight});
  h.Frame({key::kRight, key::kDown});  // onto "SE": the fast repeat goes on at once
  EXPECT_EQ(h.game->screens.optionsMenu.cursor, kRowSe);
  EXPECT_EQ(h.game->settings.seVolume, 51);

  ScreenHarness later;  // coming back from the title with Right still held
  OpenOptions(later, kRowSe);
  later.game->settings.seVolume = 50;
  later.game->screens.volumeHoldCounter = 35;
  later.game->scene.sceneTimer = 3;
  for (int i = 0; i < 3; ++i) later.Frame({key::kRight});
  EXPECT_EQ(later.game->screens.volumeHoldCounter, 35);
  EXPECT_EQ(later.game->settings.seVolume, 50);
  later.Frame({key::kRight});
  EXPECT_EQ(later.game->screens.volumeHoldCounter, 36);
  EXPECT_EQ(later.game->settings.seVolume, 51);
}

TEST(OptionsVolume, AHoldBeyondTheCounterRangeKeepsRepeating) {
  ScreenHarness h;
  OpenOptions(h, kRowSe);
  h.game->settings.seVolume = 50;
  h.game->screens.volumeHoldCounter = INT32_MAX - 1;
  for (int i = 0; i < 3; ++i) h.Frame({key::kRight});
  EXPECT_EQ(h.game->screens.volumeHoldCounter, INT32_MAX);
  EXPECT_EQ(h.game->settings.seVolume, 53);
}

TEST(OptionsSeSet, ACyclesTheSetOnItsRowOnlyAndSilently) {
  struct Case {
    std::int32_t row, from, to;
  };
  const Case cases[] = {
      {kRowSeSet, 0, 1},         {kRowSeSet, 1, 2},   {kRowSeSet, 2, 0},
      {kRowSeSet, 7, 0},         {kRowSeSet, -3, -2}, {kRowSeSet, INT32_MIN, INT32_MIN + 1},
      {kRowSeSet, INT32_MAX, 0}, {kRowSe, 1, 1},      {kRowBgm, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " from " << c.from);
    ScreenHarness h;
    OpenOptions(h, c.row);
    h.game->settings.seSet = c.from;
    h.Frame({key::kZ});
    EXPECT_EQ(h.game->settings.seSet, c.to);
    EXPECT_TRUE(h.TakeTrace({"play"}).empty());
  }
}

// Only the frame a key goes down counts, even if it went down while the
// input was still closed.
TEST(OptionsSeSet, AAndBHeldFromBeforeDoNothing) {
  ScreenHarness h;
  OpenOptions(h, kRowSeSet);
  h.game->scene.sceneTimer = 2;
  for (int i = 0; i < 6; ++i) h.Frame({key::kZ, key::kX});
  EXPECT_EQ(h.game->settings.seSet, 0);
  EXPECT_EQ(h.game->scene.sceneChangeDelay, 0);
  EXPECT_TRUE(SettingsBytes(*h.game).empty());
}

TEST(OptionsSeSet, AActsOnTheRowTheCursorHasJustMovedTo) {
  ScreenHarness h;
  OpenOptions(h, kRowSe);
  h.Frame({key::kUp, key::kZ});
  EXPECT_EQ(h.game->screens.optionsMenu.cursor, kRowSeSet);
  EXPECT_EQ(h.game->settings.seSet, 1);
}

TEST(OptionsLeave, BStoresTheSettingsAndAsksForTheTitle) {
  struct Case {
    std::int32_t row;
    bool alsoA;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {kRowSe, false, {40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {kRowSeSet, true, {40, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},  // the set changes first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " with A " << c.alsoA);
    ScreenHarness h;
    OpenOptions(h, c.row);
    h.game->settings = Settings{40, 0, 1};
    ASSERT_TRUE(SettingsBytes(*h.game).empty());
    h.game->frame = 9;
    if (c.alsoA) {
      h.Frame({key::kX, key::kZ});
    } else {
      h.Frame({key::kX});
    }
    EXPECT_EQ(SettingsBytes(*h.game), c.bytes);
    EXPECT_EQ(h.TakeTrace({"play", "save"}),
              (std::vector<std::string>{TraceLine(10, "play", "sndCancel"),
                                        TraceLine(10, "save", "settings")}));
    const SceneRegisters& s = h.game->scene;
    EXPECT_EQ(s.pendingScene, SceneTitle);
    EXPECT_EQ(s.sceneChangeDelay, 40 - 1);
    EXPECT_EQ(s.sceneTimer, 60);
    EXPECT_EQ(h.game->overlays.flashState, 1);

    for (int i = 0; i < 37; ++i) h.Frame({key::kX});  // held or not, no second save
    h.Frame();
    h.Frame({key::kX});
    EXPECT_TRUE(h.TakeTrace({"play", "save"}).empty());
    EXPECT_EQ(s.currentScene, SceneTitle);
  }
}

TEST(OptionsLeave, NoInputWhileTheTimerRuns) {
  ScreenHarness h;
  OpenOptions(h, kRowSeSet);
  h.game->scene.sceneTimer = 2;
  h.Frame({key::kX, key::kZ, key::kDown, key::kRight});
  EXPECT_TRUE(SettingsBytes(*h.game).empty());
  EXPECT_EQ(h.game->settings.seSet, 0);
  EXPECT_EQ(h.game->screens.optionsMenu.cursor, kRowSeSet);
  EXPECT_EQ(h.game->screens.volumeHoldCounter, 0);
  EXPECT_TRUE(h.TakeTrace().empty());
}

TEST(OptionsDrawing, PictureThenPanelThenTheValuesBesideTheLabels) {
  ScreenHarness h;
  OpenOptions(h, kRowBgm);
  h.game->settings = Settings{-5, 100, 2};
  h.game->scene.sceneTimer = 2;  // drawn while the input waits, too
  h.Frame();

  ScreenHarness reference;
  reference.game->screens.optionsMenu.cursor = kRowBgm;
  DrawMenuPanel(*reference.game, reference.game->screens.optionsMenu, 180, 100);
  std::vector<std::string> expected = {"clear", "image 0 0 51 0"};
  expected.insert(expected.end(), reference.media.log.begin(), reference.media.log.end());
  expected.push_back("text 340 280 000000 20 -5％");
  expected.push_back("text 340 308 000000 20 100％");
  expected.push_back("text 340 336 000000 20 2");
  EXPECT_EQ(h.media.log, expected);
}

}  // namespace
}  // namespace hb
