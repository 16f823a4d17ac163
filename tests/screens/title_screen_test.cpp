// The title screen: its picture, its menu's three rows and the music.
#include "screens/title_screen.h"

#include <gtest/gtest.h>

#include "screen_harness.h"

namespace hb {
namespace {

using testing::ScreenHarness;
using testing::TraceLine;

TEST(TitleScreen, DrawsThePictureTheOutlinedTitleAndTheMenu) {
  ScreenHarness h;
  h.sim.screens.titleMenu.cursor = titleRowOptions;
  h.Frame();
  const std::vector<std::string>& log = h.media.log;

  // The cleared screen, the picture, the four black copies of the title two
  // pixels off on each diagonal, the green title over them, then the menu.
  const std::string outline[4] = {
      "text 78 38 000000 23 ハタケバスター", "text 78 42 000000 23 ハタケバスター",
      "text 82 38 000000 23 ハタケバスター", "text 82 42 000000 23 ハタケバスター"};
  const std::string title = "text 80 40 50C8B4 23 ハタケバスター";
  for (const std::string& copy : outline) {
    EXPECT_TRUE(testing::InOrder(log, {"clear", "image 0 0 50 0", copy, title})) << copy;
  }
  EXPECT_EQ(log.front(), "clear");
  EXPECT_EQ(h.media.Calls("image").size(), 1u);
  EXPECT_EQ(h.media.Calls("text ").size(), 5u + 3u);  // the title five times, three labels

  // The menu with its frame on (256, 256)-(404, 348), "設定" lit, after the
  // title.
  EXPECT_TRUE(
      testing::InOrder(log, {title, "box 256 252 404 260 808080", "box 260 260 400 344 E1E1E1",
                             "box 260 288 400 316 8080C8", "text 260 260 000000 20 スタート",
                             "text 260 288 000000 20 設定", "text 260 316 000000 20 終了"}));
}

// What A does, on the row the cursor stands on after this frame's Up/Down.
TEST(TitleMenu, ConfirmActsOnTheRowTheCursorHasJustMovedTo) {
  struct Case {
    std::int32_t from;
    std::vector<int> keys;
    std::int32_t row;  // 0 start, 1 options, 2 quit
  };
  const Case cases[] = {
      {0, {key::kZ}, 0},
      {1, {key::kZ}, 1},
      {2, {key::kZ}, 2},
      {0, {key::kUp, key::kZ}, 2},
      {0, {key::kDown, key::kZ}, 1},
      {2, {key::kDown, key::kZ}, 0},
      {1, {key::kUp, key::kZ}, 0},
      {1, {key::kUp, key::kDown, key::kZ}, 1},
  };
  // What each row asks for: the scene, the delay left after this frame,
  // the timer, and which overlay has taken its request.
  struct Request {
    SceneId scene;
    std::int32_t delay, timer, howTo, flash;
  };
  constexpr Request kRequests[3] = {
      {ScenePlay, 40 - 1, 320, 1, 0},
      {SceneOptions, 40 - 1, 40, 0, 1},
      {SceneQuit, 0, 0, 0, 0},  // no delay, no overlay: the program ends next frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " keys " << c.keys.size());
    ScreenHarness h;
    h.sim.screens.titleMenu.cursor = c.from;
    RawInput raw;
    for (int k : c.keys) raw.keys[k] = 1;
    h.sim.frame = 0;
    ASSERT_EQ(RunFrame(h.sim, h.io, raw), FrameEnd::Present);
    EXPECT_EQ(h.sim.screens.titleMenu.cursor, c.row);

    // A cursor sound per arrow, then the confirm, then the music stops.
    std::vector<std::string> sounds(c.keys.size() - 1, TraceLine(0, "play", "sndCursor"));
    sounds.push_back(TraceLine(0, "play", "sndConfirm"));
    if (c.row != 2) sounds.push_back(TraceLine(0, "stop", "bgmTitle"));
    EXPECT_EQ(h.TakeTrace({"play", "stop"}), sounds);

    const Request& request = kRequests[c.row];
    const SceneRegisters& s = h.sim.scene;
    EXPECT_EQ(c.row == 2 ? s.currentScene : s.pendingScene, request.scene);
    EXPECT_EQ(s.sceneChangeDelay, request.delay);
    EXPECT_EQ(s.sceneTimer, request.timer);
    EXPECT_EQ(h.sim.overlays.howToState, request.howTo);
    EXPECT_EQ(h.sim.overlays.flashState, request.flash);
    if (c.row == 2) {
      EXPECT_EQ(h.Frame(), FrameEnd::Quit);
      EXPECT_TRUE(h.media.Calls("image").empty());
    } else {
      EXPECT_EQ(s.currentScene, SceneTitle);
    }
  }
}

TEST(TitleMenu, TakesNoInputWhileAChangeIsPendingAndKeepsTheChosenRowLit) {
  ScreenHarness h;
  h.sim.screens.titleMenu.cursor = 1;
  h.Frame({key::kZ});  // "設定"
  h.TakeTrace();
  for (int i = 1; i <= 37; ++i) {  // the title's last frame is the 38th after the request
    SCOPED_TRACE(i);
    h.Frame(i % 2 != 0 ? std::initializer_list<int>{key::kDown, key::kZ}
                       : std::initializer_list<int>{key::kUp});
    EXPECT_EQ(h.sim.screens.titleMenu.cursor, 1);
    EXPECT_TRUE(h.media.Has("box 260 288 400 316 8080C8"));
  }
  EXPECT_TRUE(h.TakeTrace({"play", "stop"}).empty());
  h.Frame();
  EXPECT_EQ(h.sim.scene.currentScene, SceneOptions);
}

TEST(TitleMenu, MusicRestartsWhenTheTimerIsOneAndTheMenuAnswersAtZero) {
  ScreenHarness h;
  h.sim.scene.sceneTimer = 3;
  for (int i = 0; i < 4; ++i) h.Frame({key::kDown, key::kZ});  // held: only a fresh press counts
  EXPECT_EQ(h.sim.screens.titleMenu.cursor, 0);
  EXPECT_EQ(h.sim.scene.sceneChangeDelay, 0);
  EXPECT_EQ(h.TakeTrace({"play"}), std::vector<std::string>{TraceLine(2, "play", "bgmTitle")});

  h.Frame();
  h.Frame({key::kDown});  // the timer has stayed at 0: no second start
  EXPECT_EQ(h.sim.screens.titleMenu.cursor, 1);
  EXPECT_EQ(h.TakeTrace({"play"}), std::vector<std::string>{TraceLine(5, "play", "sndCursor")});
}

TEST(TitleMenu, TheMusicStartLoopsFromTheStart) {
  ScreenHarness h;
  h.sim.scene.sceneTimer = 1;
  h.Frame();
  EXPECT_EQ(h.media.Calls("play"),
            std::vector<std::string>{testing::PlayLine(bgmTitle, PlayMode::Loop)});
}

// Title, "設定", the options screen, B, and back: every sound and save on
// its frame, and the title menu still on "設定".
TEST(TitleMenu, ARoundTripThroughTheOptionsKeepsItsFrames) {
  ScreenHarness h;
  h.sim.screens.titleMenu.cursor = 1;
  const int f = 0;
  h.Frame({key::kZ});
  for (int frame = f + 1; frame < f + 79; ++frame) {
    h.Frame();
    EXPECT_EQ(h.media.Has("image 0 0 51 0"), frame >= f + 39) << frame;
  }
  h.Frame({key::kX});  // the options answer from F+79
  while (h.sim.frame < f + 200) h.Frame();
  EXPECT_EQ(h.TakeTrace({"play", "stop", "save"}),
            (std::vector<std::string>{
                TraceLine(f, "play", "sndConfirm"), TraceLine(f, "stop", "bgmTitle"),
                TraceLine(f + 79, "play", "sndCancel"), TraceLine(f + 79, "save", "settings"),
                TraceLine(f + 79 + 98, "play", "bgmTitle")}));
  EXPECT_EQ(h.sim.scene.currentScene, SceneTitle);
  EXPECT_EQ(h.sim.screens.titleMenu.cursor, 1);
}

}  // namespace
}  // namespace hb
