// The cursor of the title and options menus, and how a menu panel is drawn.
#include "screens/menu_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>

#include "screen_harness.h"

namespace hb {
namespace {

using testing::ScreenHarness;
using testing::TraceLine;

// Puts the harness on the title or the options screen with its input open.
MenuPanel& OpenMenu(ScreenHarness& h, SceneId scene) {
  h.sim.scene.currentScene = scene;
  return scene == SceneTitle ? h.sim.screens.titleMenu : h.sim.screens.optionsMenu;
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

// A rectangle as the fake media writes a box: from (left, top) up to but not
// including (right, bottom).
struct Rect {
  int left, top, right, bottom;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

std::string BoxLine(const Rect& r, const char* color) {
  std::ostringstream line;
  line << "box " << r.left << " " << r.top << " " << r.right << " " << r.bottom << " " << color;
  return line.str();
}

// What the boxes of one color in the log cover together, and where the
// first and the last of them stand in the log.
struct Coverage {
  Rect extent{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  int first = -1, last = -1;
};

Coverage BoxesIn(const std::vector<std::string>& log, const std::string& color) {
  Coverage c;
  for (std::size_t i = 0; i < log.size(); ++i) {
    std::istringstream line(log[i]);
    std::string kind, lineColor;
    Rect r{};
    line >> kind >> r.left >> r.top >> r.right >> r.bottom >> lineColor;
    if (kind != "box" || lineColor != color) continue;
    c.extent = {std::min(c.extent.left, r.left), std::min(c.extent.top, r.top),
                std::max(c.extent.right, r.right), std::max(c.extent.bottom, r.bottom)};
    if (c.first < 0) c.first = static_cast<int>(i);
    c.last = static_cast<int>(i);
  }
  return c;
}

TEST(MenuPanelDrawing, FrameBoxHighlightAndLabelsWhereTheMenuStands) {
  struct Case {
    bool title;
    std::int32_t cursor, boxWidth, highlightWidth;
    Rect frame, box, bar;  // the frame's rectangle: its bands are centred on its edges
    const char* labels[3];
    int labelX, labelY[3];
  };
  // clang-format off
  const Case cases[] = {
      {true, 0, 140, 140, {256, 256, 404, 348}, {260, 260, 400, 344}, {260, 260, 400, 288},
       {"スタート", "設定", "終了"}, 260, {260, 288, 316}},
      {true, 1, 140, 140, {256, 256, 404, 348}, {260, 260, 400, 344}, {260, 288, 400, 316},
       {"スタート", "設定", "終了"}, 260, {260, 288, 316}},
      {true, 2, 140, 140, {256, 256, 404, 348}, {260, 260, 400, 344}, {260, 316, 400, 344},
       {"スタート", "設定", "終了"}, 260, {260, 288, 316}},
      {false, 0, 180, 100, {236, 276, 424, 364}, {240, 280, 420, 360}, {240, 280, 340, 304},
       {"SE", "BGM", "SE SET"}, 240, {280, 308, 336}},
      {false, 1, 180, 100, {236, 276, 424, 364}, {240, 280, 420, 360}, {240, 308, 340, 332},
       {"SE", "BGM", "SE SET"}, 240, {280, 308, 336}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "title " << c.title << " cursor " << c.cursor);
    ScreenHarness h;
    MenuPanel& menu = c.title ? h.sim.screens.titleMenu : h.sim.screens.optionsMenu;
    menu.cursor = c.cursor;
    DrawMenuPanel(menu, c.boxWidth, c.highlightWidth, h.media, h.io.assets);
    const std::vector<std::string>& log = h.media.log;

    // The 8-pixel grey band reaches 4 pixels either side of the frame's
    // edges, the 4-pixel light band 2, drawn over it.
    const Coverage outer = BoxesIn(log, "808080");
    const Coverage inner = BoxesIn(log, "C8C8C8");
    const Rect& f = c.frame;
    EXPECT_EQ(outer.extent, (Rect{f.left - 4, f.top - 4, f.right + 4, f.bottom + 4}));
    EXPECT_EQ(inner.extent, (Rect{f.left - 2, f.top - 2, f.right + 2, f.bottom + 2}));
    ASSERT_GE(outer.first, 0);
    ASSERT_GE(inner.first, 0);
    EXPECT_LT(outer.last, inner.first);
    // Each band's corners rounded off by circles one pixel smaller than its
    // half width, the right-hand ones a pixel inside the right edge.
    EXPECT_EQ(h.media.Calls("circle ").size(), 8u);
    for (const auto& [radius, color] : {std::pair{3, "808080"}, std::pair{1, "C8C8C8"}}) {
      for (const auto& [x, y] : {std::pair{f.left, f.top}, std::pair{f.left, f.bottom},
                                 std::pair{f.right - 1, f.top}, std::pair{f.right - 1, f.bottom}}) {
        const std::string circle = "circle " + std::to_string(x) + " " + std::to_string(y) + " " +
                                   std::to_string(radius) + " " + color;
        EXPECT_TRUE(h.media.Has(circle)) << circle;
      }
    }

    // Then the grey box, the one highlight bar and the labels, top down.
    const std::string box = BoxLine(c.box, "E1E1E1");
    const std::string bar = BoxLine(c.bar, "8080C8");
    EXPECT_EQ(h.media.Calls("box ").size(), 10u);  // two bands of four edges, box and bar
    EXPECT_EQ(BoxesIn(log, "E1E1E1").extent, c.box);
    EXPECT_EQ(BoxesIn(log, "8080C8").extent, c.bar);
    EXPECT_GT(testing::FindLine(log, box), inner.last);
    std::vector<std::string> order = {box, bar};
    for (int i = 0; i < 3; ++i) {
      order.push_back("text " + std::to_string(c.labelX) + " " + std::to_string(c.labelY[i]) +
                      " 000000 20 " + c.labels[i]);
    }
    EXPECT_TRUE(testing::InOrder(log, order));
    EXPECT_EQ(h.media.Calls("text ").size(), 3u);
  }
}

// The bar is as high as the menu's highlight and moves a row pitch per row,
// whatever the rows: it follows the cursor.
TEST(MenuPanelDrawing, TheHighlightFollowsTheCursor) {
  for (const bool title : {true, false}) {
    ScreenHarness h;
    MenuPanel& menu = OpenMenu(h, title ? SceneTitle : SceneOptions);
    const std::int32_t firstRowTop = title ? 260 : 280;
    const std::int32_t highlightHeight = title ? 28 : 24;
    for (int step = 0; step < 7; ++step) {  // round the three rows twice
      SCOPED_TRACE(::testing::Message() << "title " << title << " step " << step);
      const std::int32_t row = menu.cursor;
      h.media.Clear();
      DrawMenuPanel(menu, 140, 100, h.media, h.io.assets);
      const Coverage bar = BoxesIn(h.media.log, "8080C8");
      EXPECT_EQ(bar.first, bar.last);
      EXPECT_EQ(bar.extent.top, firstRowTop + 28 * row);
      EXPECT_EQ(bar.extent.bottom - bar.extent.top, highlightHeight);
      EXPECT_EQ(bar.extent.right - bar.extent.left, 100);
      // A label stands at the bar's top-left corner.
      const std::string labelAtBar =
          "text " + std::to_string(bar.extent.left) + " " + std::to_string(bar.extent.top) + " ";
      EXPECT_EQ(h.media.Calls(labelAtBar).size(), 1u);
      h.Frame();  // lets the key go up
      h.Frame({key::kDown});
    }
  }
}

}  // namespace
}  // namespace hb
