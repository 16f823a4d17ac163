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
  h.game->screens.titleMenu.cursor = 1;
  h.Frame();

  testing::FakeMedia expected;
  expected.ClearScreen();
  expected.DrawImage(0, 0, testing::kImgTitleBack, false);
  for (const auto& [x, y] : {std::pair{78, 38}, {78, 42}, {82, 38}, {82, 42}}) {
    expected.DrawTextWithFont(x, y, "ハタケバスター", MakeColor(0, 0, 0), testing::kFontTitle);
  }
  expected.DrawTextWithFont(80, 40, "ハタケバスター", MakeColor(80, 200, 180), testing::kFontTitle);
  ScreenHarness reference;
  reference.game->screens.titleMenu.cursor = 1;
  DrawMenuPanel(*reference.game, reference.game->screens.titleMenu, 140, 140);
  expected.log.insert(expected.log.end(), reference.media.log.begin(), reference.media.log.end());
  EXPECT_EQ(h.media.log, expected.log);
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
    h.game->screens.titleMenu.cursor = c.from;
    RawInput raw;
    for (int k : c.keys) raw.keys[k] = 1;
    h.game->frame = 0;
    ASSERT_EQ(RunFrame(*h.game, raw), FrameEnd::Present);
    EXPECT_EQ(h.game->screens.titleMenu.cursor, c.row);

    // A cursor sound per arrow, then the confirm, then the music stops.
    std::vector<std::string> sounds(c.keys.size() - 1, TraceLine(0, "play", "sndCursor"));
    sounds.push_back(TraceLine(0, "play", "sndConfirm"));
    if (c.row != 2) sounds.push_back(TraceLine(0, "stop", "bgmTitle"));
    EXPECT_EQ(h.TakeTrace({"play", "stop"}), sounds);

    const Request& request = kRequests[c.row];
    const SceneRegisters& s = h.game->scene;
    EXPECT_EQ(c.row == 2 ? s.currentScene : s.pendingScene, request.scene);
    EXPECT_EQ(s.sceneChangeDelay, request.delay);
    EXPECT_EQ(s.sceneTimer, request.timer);
    EXPECT_EQ(h.game->overlays.howToState, request.howTo);
    EXPECT_EQ(h.game->overlays.flashState, request.flash);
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
  h.game->screens.titleMenu.cursor = 1;
  h.Frame({key::kZ});  // "設定"
  h.TakeTrace();
  for (int i = 1; i <= 37; ++i) {  // the title's last frame is the 38th after the request
    SCOPED_TRACE(i);
    h.Frame(i % 2 != 0 ? std::initializer_list<int>{key::kDown, key::kZ}
                       : std::initializer_list<int>{key::kUp});
    EXPECT_EQ(h.game->screens.titleMenu.cursor, 1);
    EXPECT_TRUE(h.media.Has("box 260 288 400 316 8080C8"));
  }
  EXPECT_TRUE(h.TakeTrace({"play", "stop"}).empty());
  h.Frame();
  EXPECT_EQ(h.game->scene.currentScene, SceneOptions);
}

TEST(TitleMenu, MusicRestartsWhenTheTimerIsOneAndTheMenuAnswersAtZero) {
  ScreenHarness h;
  h.game->scene.sceneTimer = 3;
  for (int i = 0; i < 4; ++i) h.Frame({key::kDown, key::kZ});  // held: only a fresh press counts
  EXPECT_EQ(h.game->screens.titleMenu.cursor, 0);
  EXPECT_EQ(h.game->scene.sceneChangeDelay, 0);
  EXPECT_EQ(h.TakeTrace({"play"}), std::vector<std::string>{TraceLine(2, "play", "bgmTitle")});

  h.Frame();
  h.Frame({key::kDown});  // the timer has stayed at 0: no second start
  EXPECT_EQ(h.game->screens.titleMenu.cursor, 1);
  EXPECT_EQ(h.TakeTrace({"play"}), std::vector<std::string>{TraceLine(5, "play", "sndCursor")});
}

TEST(TitleMenu, TheMusicStartLoopsFromTheStart) {
  ScreenHarness h;
  h.game->scene.sceneTimer = 1;
  h.Frame();
  EXPECT_EQ(h.media.Calls("play"), std::vector<std::string>{"play 112 3"});
}

// Title, "設定", the options screen, B, and back: every sound and save on
// its frame, and the title menu still on "設定".
TEST(TitleMenu, ARoundTripThroughTheOptionsKeepsItsFrames) {
  ScreenHarness h;
  h.game->screens.titleMenu.cursor = 1;
  const int f = 0;
  h.Frame({key::kZ});
  for (int frame = f + 1; frame < f + 79; ++frame) {
    h.Frame();
    EXPECT_EQ(h.media.Has("image 0 0 51 0"), frame >= f + 39) << frame;
  }
  h.Frame({key::kX});  // the options answer from F+79
  while (h.game->frame < f + 200) h.Frame();
  EXPECT_EQ(h.TakeTrace({"play", "stop", "save"}),
            (std::vector<std::string>{
                TraceLine(f, "play", "sndConfirm"), TraceLine(f, "stop", "bgmTitle"),
                TraceLine(f + 79, "play", "sndCancel"), TraceLine(f + 79, "save", "settings"),
                TraceLine(f + 79 + 98, "play", "bgmTitle")}));
  EXPECT_EQ(h.game->scene.currentScene, SceneTitle);
  EXPECT_EQ(h.game->screens.titleMenu.cursor, 1);
}

}  // namespace
}  // namespace hb
