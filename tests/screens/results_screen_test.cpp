// The results screen: the reveal, the rank panel, the blinking entries and
// Start.
#include "screens/results_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "screen_harness.h"

namespace hb {
namespace {

using testing::ScreenHarness;
using testing::TraceLine;

constexpr std::int32_t kNewEntry = 5;

// The screen's first frame after a round: the round end's delay is at 1 and
// the timer at 120.
void ArriveAtResults(ScreenHarness& h, std::int32_t resultsFrame) {
  Simulation& sim = h.sim;
  sim.scene.currentScene = SceneResults;
  sim.scene.pendingScene = SceneResults;
  sim.scene.sceneChangeDelay = 1;
  sim.scene.sceneTimer = 120;
  sim.screens.resultsFrame = resultsFrame;
  sim.play.round.maxCombo = 12;
  sim.play.round.hitRate = 87;
  sim.play.round.score = 4321;
  const std::int32_t table[kHighScoreCount] = {9000, 8000, 7000, 6000, 5000,
                                               4321, 4000, 3000, 2000, 1000};
  std::memcpy(sim.records.highScores, table, sizeof table);
  sim.records.newRankIndex = kNewEntry;
}

std::string EntryLine(std::int32_t i, Color color, std::int32_t score) {
  char line[64];
  std::snprintf(line, sizeof line, "text 500 %d %06X 20 %d", 80 + 30 * i, color, score);
  return line;
}

struct Shown {
  bool combo, hitRate, score, rank;
  int blackEntries;
  bool newEntry, pushSpace;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "combo " << s.combo << " hitRate " << s.hitRate << " score " << s.score << " rank "
             << s.rank << " black " << s.blackEntries << " new " << s.newEntry << " push "
             << s.pushSpace;
}

Shown WhatIsShown(const testing::FakeMedia& m) {
  int black = 0;
  for (const std::string& line : m.Calls("text 500 "))
    black += line.find(" 000000 ") != std::string::npos;
  return {m.Has("text 100 60 000000 20 コンボ数 12"),
          m.Has("text 100 100 000000 20 命中率 87％"),
          m.Has("text 100 140 000000 20 スコア 4321"),
          m.Has("text 250 270 000000 20   ３級  ") && m.Has("box 242 262 378 308 E6B8E6"),
          black,
          m.Has(EntryLine(kNewEntry, MakeColor(215, 10, 10), 4321)),
          m.Has("text 231 401 000000 20 PUSH SPACE") && m.Has("text 230 400 C81478 20 PUSH SPACE")};
}

TEST(ResultsScreen, RevealsTheFiguresOneByOneThenTheRankAndStart) {
  ScreenHarness h;
  ArriveAtResults(h, 5);
  std::vector<Shown> shown;  // by the timer the body saw: shown[120 - timer]
  for (int k = 0; k <= 121; ++k) {
    ASSERT_EQ(h.sim.scene.sceneTimer, std::max(120 - k, 0));
    h.Frame();
    shown.push_back(WhatIsShown(h.media));
    // Always: the picture, the two empty panels and the shadowed heading.
    EXPECT_TRUE(h.media.Has("image 0 0 52 0"));
    EXPECT_TRUE(h.media.Has("box 92 52 278 178 E6B8E6"));
    EXPECT_TRUE(h.media.Has("box 492 72 592 382 E6B8E6"));
    EXPECT_TRUE(h.media.Has("text 470 52 DCDC78 20 ハイスコア"));
  }
  struct Row {
    int timer;
    Shown shown;
  };
  const Row rows[] = {
      {120, {false, false, false, false, 0, false, true}},  // the round end's delay is still 1
      {119, {false, false, false, false, 0, false, false}},
      {91, {false, false, false, false, 0, false, false}},
      {90, {true, false, false, false, 0, false, false}},
      {61, {true, false, false, false, 0, false, false}},
      {60, {true, true, false, false, 0, false, false}},
      {31, {true, true, false, false, 0, false, false}},
      {30, {true, true, true, false, 9, true, false}},
      {1, {true, true, true, false, 9, true, false}},
      {0, {true, true, true, true, 9, true, true}},
  };
  for (const Row& r : rows) EXPECT_EQ(shown[120 - r.timer], r.shown) << "timer " << r.timer;
  EXPECT_EQ(h.TakeTrace({"play"}), (std::vector<std::string>{
                                       TraceLine(30, "play", "sndFire"),
                                       TraceLine(60, "play", "sndFire"),
                                       TraceLine(90, "play", "sndFire"),
                                       TraceLine(119, "play", "sndFire"),
                                   }));

  // Start on frame 122: the rank goes at once and "PUSH SPACE" stays lit
  // until the screen is left at the end of frame 160.
  const int f = 122;
  ASSERT_EQ(h.sim.scene.sceneTimer, 0);
  h.Frame({key::kSpace});
  EXPECT_EQ(h.sim.scene.pendingScene, SceneReset);
  EXPECT_EQ(h.sim.scene.sceneChangeDelay, 40 - 1);
  EXPECT_EQ(h.sim.scene.sceneTimer, 20);
  EXPECT_EQ(h.sim.overlays.flashState, 1);
  const Shown afterStart{true, true, true, false, 9, true, true};
  EXPECT_EQ(WhatIsShown(h.media), afterStart);
  for (int frame = f + 1; frame <= f + 38; ++frame) {
    ASSERT_EQ(h.sim.scene.currentScene, SceneResults);
    h.Frame(frame % 2 != 0 ? std::initializer_list<int>{key::kSpace}
                           : std::initializer_list<int>{});
    Shown now = WhatIsShown(h.media);
    EXPECT_FALSE(now.rank) << frame;
    EXPECT_TRUE(now.pushSpace) << frame;
  }
  EXPECT_EQ(h.sim.scene.currentScene, SceneReset);
  while (h.sim.frame < f + 60) h.Frame();
  EXPECT_EQ(h.sim.scene.currentScene, SceneTitle);
  EXPECT_EQ(h.TakeTrace({"play"}),
            (std::vector<std::string>{TraceLine(f, "play", "sndJingle2"),
                                      TraceLine(f + 58, "play", "bgmTitle")}));
}

// Start counts on the frame it goes down, once the timer and the delay are
// out and the screen has run more than 18 frames in all.
TEST(ResultsScreen, StartIsTakenOnlyWhenAllowed) {
  struct Case {
    const char* what;
    std::int32_t timer, delay, resultsFrame;
    std::vector<bool> space;  // Space down, frame by frame
    int acceptedAt;           // -1: never
  };
  const Case cases[] = {
      {"open", 0, 0, 19, {true}, 0},
      {"too early a frame", 0, 0, 18, {true}, -1},
      {"pressed again once late enough", 0, 0, 18, {true, false, true}, 2},
      {"pressed while the timer runs", 2, 0, 50, {true, false, false, false}, -1},
      {"held from before the timer ran out", 1, 0, 50, {true, true, true}, -1},
      {"pressed when the timer is out", 1, 0, 50, {false, true}, 1},
      {"held from the arrival", 0, 1, 50, {true, true}, -1},
      {"pressed after the arrival", 0, 1, 50, {true, false, true}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenHarness h;
    ArriveAtResults(h, c.resultsFrame);
    h.sim.scene.sceneTimer = c.timer;
    h.sim.scene.sceneChangeDelay = c.delay;
    int acceptedAt = -1;
    for (std::size_t i = 0; i < c.space.size(); ++i) {
      h.Frame(c.space[i] ? std::initializer_list<int>{key::kSpace} : std::initializer_list<int>{});
      if (acceptedAt < 0 && h.sim.scene.pendingScene == SceneReset) {
        acceptedAt = static_cast<int>(i);
      }
    }
    EXPECT_EQ(acceptedAt, c.acceptedAt);
    const std::vector<std::string> jingle =
        c.acceptedAt < 0 ? std::vector<std::string>{}
                         : std::vector<std::string>{TraceLine(c.acceptedAt, "play", "sndJingle2")};
    std::vector<std::string> played = h.TakeTrace({"play"});
    std::erase_if(played, [](const std::string& line) {  // the bang at timer 1
      return line.ends_with(" sndFire");
    });
    EXPECT_EQ(played, jingle);
  }
}

TEST(ResultsDrawing, TheRankPanelShowsTheTitleOfTheScore) {
  struct Case {
    std::int32_t score;
    const char* title;
  };
  for (const Case c : {Case{10000, " 破壊神 "}, Case{9999, "  ７段  "}, Case{1500, "  ８級  "},
                       Case{1499, "ランク外"}, Case{0, "ランク外"}}) {
    SCOPED_TRACE(c.score);
    ScreenHarness h;
    ArriveAtResults(h, 25);
    h.sim.scene.sceneTimer = 0;
    h.sim.scene.sceneChangeDelay = 0;
    h.sim.play.round.score = c.score;
    h.Draw(DrawResults);
    EXPECT_TRUE(h.media.Has(std::string("text 250 270 000000 20 ") + c.title));
  }
}

// Once everything is out: the picture first, each panel under its texts,
// the table top down, and the two headings over everything else.
TEST(ResultsDrawing, EachPanelUnderItsTextsAndTheHeadingsOnTop) {
  ScreenHarness h;
  ArriveAtResults(h, 25);
  h.sim.scene.sceneTimer = 0;
  h.sim.scene.sceneChangeDelay = 0;
  const std::vector<std::string>& log = h.Draw(DrawResults);

  EXPECT_EQ(log.front(), "image 0 0 52 0");
  EXPECT_EQ(h.media.Calls("image").size(), 1u);
  EXPECT_TRUE(testing::InOrder(
      log, {"box 92 52 278 178 E6B8E6", "text 100 60 000000 20 コンボ数 12",
            "text 100 100 000000 20 命中率 87％", "text 100 140 000000 20 スコア 4321"}));
  EXPECT_TRUE(
      testing::InOrder(log, {"box 242 262 378 308 E6B8E6", "text 250 270 000000 20   ３級  "}));
  std::vector<std::string> table = {"box 492 72 592 382 E6B8E6"};
  for (std::int32_t i = 0; i < kHighScoreCount; ++i) {
    table.push_back(EntryLine(i, i == kNewEntry ? MakeColor(215, 10, 10) : MakeColor(0, 0, 0),
                              h.sim.records.highScores[i]));
  }
  EXPECT_TRUE(testing::InOrder(log, table));
  EXPECT_EQ(h.media.Calls("text ").size(), 3u + 1u + 10u + 2u + 2u);

  // Each heading: a black copy one pixel right and down, then the colored
  // text straight over it; no shape after them.
  struct Heading {
    const char* shadow;
    const char* text;
  };
  for (const Heading& heading :
       {Heading{"text 471 53 000000 20 ハイスコア", "text 470 52 DCDC78 20 ハイスコア"},
        Heading{"text 231 401 000000 20 PUSH SPACE", "text 230 400 C81478 20 PUSH SPACE"}}) {
    SCOPED_TRACE(heading.text);
    const int shadow = testing::FindLine(log, heading.shadow);
    ASSERT_GE(shadow, 0);
    EXPECT_EQ(testing::FindLine(log, heading.text), shadow + 1);
    for (std::size_t i = shadow; i < log.size(); ++i) {
      EXPECT_TRUE(log[i].starts_with("text ")) << log[i];
    }
  }
}

// Drawn straight from the scene timer, whatever came before: nothing of a
// figure before its time, each figure from its time on, the rank and
// "PUSH SPACE" only at 0.
TEST(ResultsDrawing, EachFigureShowsFromItsRevealTimeOn) {
  ScreenHarness h;
  ArriveAtResults(h, 25);  // both blinks lit
  for (std::int32_t timer = 120; timer >= 0; --timer) {
    SCOPED_TRACE(timer);
    h.sim.scene.sceneTimer = timer;
    h.sim.scene.sceneChangeDelay = 0;
    h.Draw(DrawResults);
    const bool score = timer <= 30;
    const Shown expected{timer <= 90,   timer <= 60, score,     timer == 0,
                         score ? 9 : 0, score,       timer == 0};
    EXPECT_EQ(WhatIsShown(h.media), expected);
    EXPECT_EQ(h.media.Calls("text 500 ").size(), score ? 10u : 0u);
  }
}

TEST(ResultsDrawing, TheNewEntryAndPushSpaceBlinkOnTheScreensFrameCount) {
  struct Case {
    std::int32_t resultsFrame;
    bool newEntry, pushSpace;
  };
  const Case cases[] = {{0, false, false}, {3, false, false}, {4, false, true},
                        {6, false, true},  {7, true, true},   {19, true, true},
                        {20, true, false}, {23, true, false}, {24, true, true},
                        {47, true, true},  {48, false, true}, {54, false, true},
                        {55, true, true},  {60, true, false}, {INT32_MAX, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resultsFrame);
    ScreenHarness h;
    ArriveAtResults(h, c.resultsFrame);
    h.sim.scene.sceneTimer = 0;
    h.sim.scene.sceneChangeDelay = 0;
    h.Draw(DrawResults);
    const Shown s = WhatIsShown(h.media);
    EXPECT_EQ(s.newEntry, c.newEntry);
    EXPECT_EQ(s.blackEntries, 9);
    EXPECT_EQ(s.pushSpace, c.pushSpace);

    h.sim.scene.sceneChangeDelay = 5;  // after Start: lit whatever the count
    h.Draw(DrawResults);
    EXPECT_TRUE(WhatIsShown(h.media).pushSpace);
  }
}

// Over whole cycles of the screen's frame count, the new entry shows 41
// frames of every 48 and "PUSH SPACE" 16 of every 20; while a change is
// pending "PUSH SPACE" is lit on every frame.
TEST(ResultsDrawing, TheBlinksShowFortyOneOfFortyEightAndSixteenOfTwenty) {
  constexpr std::int32_t kFrames = 240;  // 5 cycles of 48, 12 of 20
  int newEntry = 0, pushSpace = 0, pushSpaceAfterStart = 0;
  ScreenHarness h;
  ArriveAtResults(h, 0);
  for (std::int32_t frame = 0; frame < kFrames; ++frame) {
    h.sim.screens.resultsFrame = frame;
    h.sim.scene.sceneTimer = 0;
    h.sim.scene.sceneChangeDelay = 0;
    h.Draw(DrawResults);
    newEntry += WhatIsShown(h.media).newEntry;
    pushSpace += WhatIsShown(h.media).pushSpace;

    h.sim.scene.sceneTimer = 20;  // as Start leaves it
    h.sim.scene.sceneChangeDelay = 39;
    h.Draw(DrawResults);
    pushSpaceAfterStart += WhatIsShown(h.media).pushSpace;
  }
  EXPECT_EQ(newEntry, 5 * 41);
  EXPECT_EQ(pushSpace, 12 * 16);
  EXPECT_EQ(pushSpaceAfterStart, kFrames);
}

TEST(ResultsDrawing, ARoundOffTheTableShowsEveryScoreInBlack) {
  for (const std::int32_t frame : {0, 7}) {
    ScreenHarness h;
    ArriveAtResults(h, frame);
    h.sim.records.newRankIndex = -1;
    h.sim.scene.sceneTimer = 30;
    h.sim.scene.sceneChangeDelay = 0;
    h.Draw(DrawResults);
    EXPECT_EQ(WhatIsShown(h.media).blackEntries, kHighScoreCount);
    EXPECT_EQ(h.media.Calls("text 500 ").size(), static_cast<std::size_t>(kHighScoreCount));
  }
}

// --- The online panel ------------------------------------------------------

OnlineStatus StatusOf(OnlineStatus::Kind kind, std::int64_t rank, const char* reason,
                      std::int64_t best, std::int64_t top) {
  OnlineStatus status;
  status.kind = kind;
  status.rank = rank;
  std::snprintf(status.reason, sizeof status.reason, "%s", reason);
  status.best = best;
  status.top = top;
  return status;
}

// A text's room on the screen as the game's fonts draw it: a full-width
// character is as wide as the font's size, a half-width one half of it, and
// a line is a quarter taller than the size.
struct Drawn {
  ScreenBox box;
  Color color;
  std::string text;
};

int FontSize(int font) {
  switch (font) {
    case testing::kFontMenu:
      return 28;
    case testing::kFontHud:
      return 22;
    case testing::kFontBig:
      return 52;
    case testing::kFontTitle:
      return 54;
  }
  ADD_FAILURE() << "a text in font " << font;
  return 0;
}

Drawn TextRoom(int x, int y, int font, const std::string& text) {
  const int size = FontSize(font);
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    width += length == 1 ? size / 2 : size;
    i += length;
  }
  return {{x, y, x + width, y + size * 5 / 4}, 0, text};
}

// Every box and text of a media log, in the order drawn; circles as their
// boxes.
std::vector<Drawn> DrawnRooms(const std::vector<std::string>& log) {
  std::vector<Drawn> out;
  for (const std::string& line : log) {
    int a = 0, b = 0, c = 0, d = 0, n = 0;
    unsigned color = 0;
    if (std::sscanf(line.c_str(), "box %d %d %d %d %X", &a, &b, &c, &d, &color) == 5) {
      out.push_back({{a, b, c, d}, static_cast<Color>(color), line});
    } else if (std::sscanf(line.c_str(), "circle %d %d %d %X", &a, &b, &c, &color) == 4) {
      out.push_back({{a - c, b - c, a + c + 1, b + c + 1}, static_cast<Color>(color), line});
    } else if (std::sscanf(line.c_str(), "text %d %d %X %d %n", &a, &b, &color, &c, &n) == 4) {
      Drawn text = TextRoom(a, b, c, line.substr(static_cast<std::size_t>(n)));
      text.color = static_cast<Color>(color);
      out.push_back(text);
    }
  }
  return out;
}

bool Meet(const ScreenBox& p, const ScreenBox& q) {
  return p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom;
}
bool Within(const ScreenBox& inner, const ScreenBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// WCAG's relative luminance of a color, and the contrast of two.
double Luminance(Color color) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(ColorRed(color)) + 0.7152 * linear(ColorGreen(color)) +
         0.0722 * linear(ColorBlue(color));
}
double Contrast(Color a, Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> PanelLog(const OnlineStatus& status) {
  testing::FakeMedia media;
  Assets assets;
  testing::GiveTestHandles(assets);
  DrawResultsOnlinePanel(status, media, assets);
  return media.log;
}

struct PanelCase {
  const char* what;
  OnlineStatus status;
  // The caption's lines below: label and value, with the value's color.
  std::vector<std::string> lines;
};

const std::vector<PanelCase>& PanelCases() {
  using Kind = OnlineStatus::Kind;
  static const std::vector<PanelCase> cases = {
      {"sent, its verdict awaited",
       StatusOf(Kind::Sending, 0, "", -1, -1),
       {"判定 送信中... 000000", "順位 - 000000", "ベスト - 000000", "トップ - 000000"}},
      {"verified, before the best and the top have come",
       StatusOf(Kind::Verified, 3, "", -1, -1),
       {"判定 認定 005A1E", "順位 3位 000000", "ベスト - 000000", "トップ - 000000"}},
      {"verified, all known",
       StatusOf(Kind::Verified, 12, "", 4321, 9870),
       {"判定 認定 005A1E", "順位 12位 000000", "ベスト 4321 000000", "トップ 9870 000000"}},
      {"verified without a rank in the answer",
       StatusOf(Kind::Verified, 0, "", 0, 0),
       {"判定 認定 005A1E", "順位 - 000000", "ベスト 0 000000", "トップ 0 000000"}},
      {"figures beyond the line's room show as its most",
       StatusOf(Kind::Verified, 1234567890123, "", 2147483647, 100000000),
       {"判定 認定 005A1E", "順位 99999999+位 000000", "ベスト 99999999+ 000000",
        "トップ 99999999+ 000000"}},
      {"rejected: the reason takes the rank's line",
       StatusOf(Kind::Rejected, 0, "checksum", 5000, 9870),
       {"判定 却下 A00000", "(checksum) A00000", "ベスト 5000 000000", "トップ 9870 000000"}},
      {"rejected for the longest reason",
       StatusOf(Kind::Rejected, 0, "verifier fault", -1, -1),
       {"判定 却下 A00000", "(verifier fault) A00000", "ベスト - 000000", "トップ - 000000"}},
      {"a reason of glyphs the panel has not made ready",
       StatusOf(Kind::Rejected, 0, "Bad é!", -1, -1),
       {"判定 却下 A00000", "(?ad ?\?\?) A00000", "ベスト - 000000", "トップ - 000000"}},
      {"a verdict that never came",
       StatusOf(Kind::Offline, 0, "", -1, -1),
       {"判定 オフライン 000000", "順位 - 000000", "ベスト - 000000", "トップ - 000000"}},
  };
  return cases;
}

// Each status: its lines, in the HUD font, the label at the left and the
// value in a column of its own; nothing at all without a run online.
TEST(ResultsOnlinePanel, ShowsTheVerdictRankBestAndTopOfEachStatus) {
  for (const PanelCase& c : PanelCases()) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    for (const std::string& line : PanelLog(c.status)) {
      if (line.rfind("text ", 0) == 0) texts.push_back(line);
    }
    EXPECT_EQ(texts[0], "text 20 322 502850 21 オンライン");
    OnlinePanelRow rows[kOnlinePanelRows];
    ASSERT_EQ(OnlinePanelRowsOf(c.status, rows), kOnlinePanelRows);
    std::vector<std::string> drawnRows;
    for (int i = 0; i < kOnlinePanelRows; ++i) {
      const int y = 349 + 27 * i;
      char text[96];
      if (rows[i].label[0] != '\0') {
        std::snprintf(text, sizeof text, "text 20 %d 000000 21 %s", y, rows[i].label);
        drawnRows.push_back(text);
      }
      std::snprintf(text, sizeof text, "text %d %d %06X 21 %s", rows[i].label[0] ? 98 : 20, y,
                    static_cast<unsigned>(rows[i].color), rows[i].value);
      drawnRows.push_back(text);
      char line[96];
      std::snprintf(line, sizeof line, "%s%s%s %06X", rows[i].label, rows[i].label[0] ? " " : "",
                    rows[i].value, static_cast<unsigned>(rows[i].color));
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end()), drawnRows);
  }
  EXPECT_TRUE(PanelLog(OnlineStatus{}).empty());
  OnlinePanelRow rows[kOnlinePanelRows];
  EXPECT_EQ(OnlinePanelRowsOf(OnlineStatus{}, rows), 0);
}

// Every text of the panel lies on its lilac, inside its frame, at 4.5:1 or
// more against it; the frame stays within the panel's box.
TEST(ResultsOnlinePanel, ItsTextsAreReadableOnItsOwnBackground) {
  for (const PanelCase& c : PanelCases()) {
    SCOPED_TRACE(c.what);
    const std::vector<Drawn> drawn = DrawnRooms(PanelLog(c.status));
    ASSERT_FALSE(drawn.empty());
    const Drawn& fill = drawn[0];  // the panel's background comes first
    ASSERT_EQ(fill.text.rfind("box ", 0), 0u);
    // The frame's band covers 4 pixels inside the fill's edge.
    const ScreenBox inside = {fill.box.left + 4, fill.box.top + 4, fill.box.right - 4,
                              fill.box.bottom - 4};
    for (const Drawn& d : drawn) {
      SCOPED_TRACE(d.text);
      EXPECT_TRUE(Within(d.box, kOnlinePanelBox));
      if (d.text.rfind("text ", 0) != 0) continue;
      EXPECT_TRUE(Within(d.box, inside));
      EXPECT_GE(Contrast(d.color, fill.color), 4.5);
    }
  }
}

// The panel covers nothing the results screen draws but its background:
// not the figures, the rank title, the table, their frames or the captions,
// with everything out (the last of the reveal, PUSH SPACE shown, every
// rank title the round may earn).
TEST(ResultsOnlinePanel, CoversNoneOfTheResultsScreen) {
  ScreenHarness h;
  ArriveAtResults(h, 30);
  h.sim.scene.sceneTimer = 0;
  h.sim.scene.sceneChangeDelay = 40;
  for (const std::int32_t score : {0, 1500, 4321, 5500, 9999, 10000, 99999999}) {
    SCOPED_TRACE(score);
    h.sim.play.round.score = score;
    h.sim.play.round.maxCombo = 999;
    h.sim.play.round.hitRate = 100;
    for (std::int32_t& entry : h.sim.records.highScores) entry = 99999999;
    const std::vector<Drawn> drawn = DrawnRooms(h.Draw(DrawResults));
    ASSERT_GT(drawn.size(), 20u);
    for (const Drawn& d : drawn) {
      SCOPED_TRACE(d.text);
      EXPECT_FALSE(Meet(d.box, kOnlinePanelBox));
    }
  }
  EXPECT_TRUE(Within(kOnlinePanelBox, ScreenBox{0, 0, 640, 480}));
}

// The panel shows on every frame that leaves the results on screen, and on
// no other.
TEST(ResultsDrawing, TheOnlinePanelShowsWhileTheResultsAreTheScene) {
  ScreenHarness h;
  for (const SceneId scene : {SceneTitle, SceneOptions, ScenePlay, SceneReset, SceneResults}) {
    h.sim.scene.currentScene = scene;
    EXPECT_EQ(ResultsShowOnlinePanel(h.sim), scene == SceneResults) << SceneName(scene);
  }
}

}  // namespace

}  // namespace hb
