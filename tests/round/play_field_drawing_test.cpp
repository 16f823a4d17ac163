// The play picture: layers, object positions and pictures, popups and the
// border mask.
#include "round/play_field_drawing.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "round_test_support.h"

namespace hb::testing {
namespace {

// Checks the play picture by comparing the lines the fake media logs with expected ones. The
// fixture's Draw empties the log and calls the drawing directly, without running a frame, so the
// log holds one picture of exactly the state a test has set up. Tests put slots into play, draw,
// then read the whole log or the lines with one prefix. The popup tests need no game and pass a
// single popup to DrawScorePopup with a media object of their own.
class DrawingTest : public RoundTest {
 protected:
  void Draw() {
    media.Clear();
    DrawPlayField(sim, media, io.assets);
  }
};

TEST_F(DrawingTest, LayersFromFieldToBorderMask) {
  Draw();
  const auto& log = media.log;
  // Where a line first stands in the log; log.size() when it is missing.
  auto at = [&](const std::string& line) {
    std::size_t i = 0;
    while (i < log.size() && log[i] != line) ++i;
    EXPECT_LT(i, log.size()) << "missing: " << line;
    return i;
  };
  // The field's colour, then the grass tiles row by row from the top-left
  // corner, then the rail, the cannon (nothing is in play), the four sides
  // of the border mask and the HUD over everything.
  const std::size_t order[] = {
      at("box 5 5 635 475 19FF73"),  at("image 0 0 33 1"),           at("image 608 0 33 1"),
      at("image 0 32 33 1"),         at("image 608 448 33 1"),       at("image 32 0 32 1"),
      at("image 32 448 32 1"),       at("imagec 69 244 31 1"),       at("box 0 0 5 480 011E78"),
      at("box 0 0 640 5 011E78"),    at("box 635 0 640 480 011E78"), at("box 0 475 640 480 011E78"),
      at("box 14 14 400 80 DCDCDC"),
  };
  // The comparison is strict, so two missing lines, which both stand at log.size(), fail here as
  // well.
  for (std::size_t k = 1; k < std::size(order); ++k) {
    EXPECT_LT(order[k - 1], order[k]) << "layer " << k << " out of order";
  }
  // A tile for every 32-pixel cell of the 640 x 480 screen, and a rail piece
  // every 64 pixels down.
  EXPECT_EQ(media.Calls("image ").size(), 20u * 15u + 8u);
  // The cannon alone, since no slot is in play. The space in the prefix keeps these lines out of
  // the count of "image " above.
  EXPECT_EQ(media.Calls("imagec ").size(), 1u);
}

TEST_F(DrawingTest, ObjectsAreCentredOnTheirTruncatedScreenPoints) {
  Tomato& t = play.tomatoes[2];
  t.falling = true;
  t.x = 100.9f;
  // The offset of 5 is added before the cut: -0.5 + 5 = 4.5 gives 4, where cutting first would
  // give 5.
  t.y = -0.5f;
  t.image = 0;
  play.tomatoes[3].splatted = true;
  play.tomatoes[3].x = 200.0f;
  // -7.75 + 5 = -2.75 becomes -2. Rounding down would give -3, so this value pins the cut toward
  // zero.
  play.tomatoes[3].y = -7.75f;
  play.tomatoes[3].image = 4;
  play.shots[0].flying = true;
  play.shots[0].x = 64.0f;
  play.shots[0].y = 82.5f;
  play.shots[1].spent = true;
  play.shots[1].x = 300.5f;
  // The cannon is drawn 9 below its position, not 5: 80 + 9 = 89, just as its start at 235 shows
  // at 244 in the layer test.
  play.cannon.y = 80.0f;
  Draw();
  // Tomatoes come first, then potatoes, each in slot order, and the cannon last. Comparing the
  // full list also shows that idle slots draw nothing.
  EXPECT_EQ(media.Calls("imagec "), (std::vector<std::string>{
                                        "imagec 105 4 40 1",
                                        "imagec 205 -2 44 1",
                                        "imagec 69 87 30 1",
                                        "imagec 305 5 30 1",
                                        "imagec 69 89 31 1",
                                    }));
}

// The picture handle of an "imagec" line.
int ImageOf(const std::string& line) {
  int x = 0, y = 0, image = 0;
  std::sscanf(line.c_str(), "imagec %d %d %d", &x, &y, &image);
  return image;
}

TEST_F(DrawingTest, ATomatoShowsItsCellOfTheStripAndNoPictureForACellItLacks) {
  struct Case {
    std::int32_t cell;
    int image;
  };
  for (const Case c : {Case{0, 40}, Case{1, 41}, Case{2, 42}, Case{3, 43}, Case{4, 44}, Case{5, -1},
                       Case{-1, -1}}) {
    SCOPED_TRACE(c.cell);
    play.tomatoes[0].falling = true;
    play.tomatoes[0].image = c.cell;
    Draw();
    const auto drawn = media.Calls("imagec ");
    // The tomato and the cannon. A cell outside 0 to 4 still makes its call, with handle -1, so
    // the count stays at two.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(ImageOf(drawn[0]), c.image);
  }
}

TEST_F(DrawingTest, EveryPotatoInEverySlotShowsThePotato) {
  for (int i = 0; i < kSlotCount; ++i) {
    play.shots[i].x = static_cast<float>(i);
    // Even slots fly and odd ones are spent, so both states are covered and no slot is idle.
    play.shots[i].flying = i % 2 == 0;
    play.shots[i].spent = i % 2 == 1;
  }
  Draw();
  const auto drawn = media.Calls("imagec ");
  ASSERT_EQ(drawn.size(), static_cast<std::size_t>(kSlotCount) + 1);  // and the cannon
  for (int i = 0; i < kSlotCount; ++i) ASSERT_EQ(ImageOf(drawn[i]), kImgPotato) << i;
}

TEST(ScorePopup, ComboTextFromThreeWithItsColorAndShadow) {
  struct Case {
    std::int32_t comboAtHit;
    std::vector<std::string> lines;
  };
  // Red and green are ten times the combo, capped at 255: 3 gives 1E (30), 25 gives FA (250), and
  // 26 would give 260 but stops at FF. The last case, times ten, does not fit in 32 bits and must
  // still show the capped colour. The shadow is drawn first, one pixel right and down, so the
  // coloured text lies over it.
  for (const Case& c : {
           Case{2, {"text 100 50 000000 20 +30"}},
           Case{3,
                {"text 101 21 000000 20 3 combo", "text 100 20 1E1E64 20 3 combo",
                 "text 100 50 000000 20 +30"}},
           Case{25,
                {"text 101 21 000000 20 25 combo", "text 100 20 FAFA64 20 25 combo",
                 "text 100 50 000000 20 +30"}},
           Case{26,
                {"text 101 21 000000 20 26 combo", "text 100 20 FFFF64 20 26 combo",
                 "text 100 50 000000 20 +30"}},
           Case{500000000,
                {"text 101 21 000000 20 500000000 combo", "text 100 20 FFFF64 20 500000000 combo",
                 "text 100 50 000000 20 +30"}},
       }) {
    SCOPED_TRACE(c.comboAtHit);
    FakeMedia media;
    ScorePopup popup;
    popup.active = true;
    popup.x = 100.7f;
    popup.y = 50.2f;
    popup.points = 30;
    popup.comboAtHit = c.comboAtHit;
    DrawScorePopup(media, popup, kFontMenu);
    EXPECT_EQ(media.log, c.lines);
  }
}

TEST(ScorePopup, PositionsAreCutTowardZeroAndInactivePopupsAreNotDrawn) {
  FakeMedia media;
  ScorePopup popup;
  popup.x = 10.0f;
  // The combo line stands 30 above the points, subtracted before the cut: 10.5 - 30 = -19.5 gives
  // -19, where cutting first would give -20.
  popup.y = 10.5f;
  popup.points = 11;
  popup.comboAtHit = 4;
  DrawScorePopup(media, popup, kFontMenu);
  // Everything but the active flag is set, so the flag alone keeps the popup off the screen.
  EXPECT_TRUE(media.log.empty());
  popup.active = true;
  DrawScorePopup(media, popup, kFontMenu);
  EXPECT_EQ(media.log, (std::vector<std::string>{"text 11 -18 000000 20 4 combo",
                                                 "text 10 -19 282864 20 4 combo",
                                                 "text 10 10 000000 20 +11"}));
}

}  // namespace
}  // namespace hb::testing
