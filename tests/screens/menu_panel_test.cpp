// The cursor of the title and options menus, and how a menu panel is drawn.
#include "screens/menu_panel.h"

#include <gtest/gtest.h>

#include "screen_harness.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

using testing::ScreenHarness;
using testing::TraceLine;

// Puts the harness on the title or the options screen with its input open.
MenuPanel& OpenMenu(ScreenHarness& h, SceneId scene) {
  h.game->scene.currentScene = scene;
  return scene == SceneTitle ? h.game->screens.titleMenu : h.game->screens.optionsMenu;
}

TEST(MenuCursor, WrapsAtBothEndsWithOneSoundPerPress) {
  struct Case {
    std::int32_t from;
    int key;
    std::int32_t to;
  };
  const Case cases[] = {{0, key::kUp, 2},   {1, key::kUp, 0},   {2, key::kUp, 1},
                        {0, key::kDown, 1}, {1, key::kDown, 2}, {2, key::kDown, 0}};
  for (const SceneId scene : {SceneTitle, SceneOptions}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "scene " << scene << " from " << c.from << " key " << c.key);
      ScreenHarness h;
      MenuPanel& menu = OpenMenu(h, scene);
      menu.cursor = c.from;
      h.Frame({c.key});
      EXPECT_EQ(menu.cursor, c.to);
      EXPECT_EQ(h.TakeTrace({"play"}), std::vector<std::string>{TraceLine(0, "play", "sndCursor")});
      EXPECT_TRUE(h.media.Has("play 100 1"));  // sndCursor, once, from its start
    }
  }
}

TEST(MenuCursor, UpAndDownTogetherPlayTwiceAndLeaveTheCursorOnEveryRow) {
  for (const SceneId scene : {SceneTitle, SceneOptions}) {
    for (std::int32_t row = 0; row < 3; ++row) {
      SCOPED_TRACE(::testing::Message() << "scene " << scene << " row " << row);
      ScreenHarness h;
      MenuPanel& menu = OpenMenu(h, scene);
      menu.cursor = row;
      h.Frame({key::kUp, key::kDown});
      EXPECT_EQ(menu.cursor, row);
      const std::string cursorSound = TraceLine(0, "play", "sndCursor");
      EXPECT_EQ(h.TakeTrace({"play"}), (std::vector<std::string>{cursorSound, cursorSound}));
    }
  }
}

TEST(MenuCursor, AHeldKeyMovesOnceAndAFreshPressMovesAgain) {
  for (const SceneId scene : {SceneTitle, SceneOptions}) {
    SCOPED_TRACE(::testing::Message() << "scene " << scene);
    ScreenHarness h;
    MenuPanel& menu = OpenMenu(h, scene);
    for (int i = 0; i < 45; ++i) h.Frame({key::kDown});
    EXPECT_EQ(menu.cursor, 1);
    EXPECT_EQ(h.TakeTrace({"play"}).size(), 1u);
    h.Frame();
    h.Frame({key::kDown});
    EXPECT_EQ(menu.cursor, 2);
    EXPECT_EQ(h.TakeTrace({"play"}).size(), 1u);
  }
}

TEST(MenuPanelDrawing, FrameBoxHighlightAndLabelsInThisOrder) {
  struct Case {
    bool title;
    std::int32_t cursor, boxWidth, highlightWidth;
    int frame[4], box[4], bar[4];
    const char* labels[3];
    int labelY[3];
  };
  // clang-format off
  const Case cases[] = {
      {true, 0, 140, 140, {256, 256, 404, 348}, {260, 260, 400, 344}, {260, 260, 400, 288},
       {"スタート", "設定", "終了"}, {260, 288, 316}},
      {true, 2, 140, 140, {256, 256, 404, 348}, {260, 260, 400, 344}, {260, 316, 400, 344},
       {"スタート", "設定", "終了"}, {260, 288, 316}},
      {false, 1, 180, 100, {236, 276, 424, 364}, {240, 280, 420, 360}, {240, 308, 340, 332},
       {"SE", "BGM", "SE SET"}, {280, 308, 336}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "title " << c.title << " cursor " << c.cursor);
    ScreenHarness h;
    MenuPanel& menu = c.title ? h.game->screens.titleMenu : h.game->screens.optionsMenu;
    menu.cursor = c.cursor;
    DrawMenuPanel(*h.game, menu, c.boxWidth, c.highlightWidth);

    testing::FakeMedia expected;
    DrawRoundedFrame(expected, c.frame[0], c.frame[1], c.frame[2], c.frame[3], 8, 4,
                     MakeColor(128, 128, 128), MakeColor(200, 200, 200));
    expected.DrawFilledBox(c.box[0], c.box[1], c.box[2], c.box[3], MakeColor(225, 225, 225));
    expected.DrawFilledBox(c.bar[0], c.bar[1], c.bar[2], c.bar[3], MakeColor(128, 128, 200));
    for (int i = 0; i < 3; ++i) {
      expected.DrawTextWithFont(menu.x, c.labelY[i], c.labels[i], 0, testing::kFontMenu);
    }
    EXPECT_EQ(h.media.log, expected.log);
  }
}

}  // namespace
}  // namespace hb
