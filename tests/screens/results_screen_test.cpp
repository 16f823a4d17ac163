// The results screen: the reveal, the rank titles, the blinking entries and
// Start.
#include "screens/results_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "screen_harness.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

using testing::ScreenHarness;
using testing::TraceLine;

constexpr std::int32_t kNewEntry = 5;

// The screen's first frame after a round: the round end's delay is at 1 and
// the timer at 120.
void ArriveAtResults(ScreenHarness& h, std::int32_t resultsFrame) {
  Game& g = *h.game;
  g.scene.currentScene = SceneResults;
  g.scene.pendingScene = SceneResults;
  g.scene.sceneChangeDelay = 1;
  g.scene.sceneTimer = 120;
  g.screens.resultsFrame = resultsFrame;
  g.play.round.maxCombo = 12;
  g.play.round.hitRate = 87;
  g.play.round.score = 4321;
  const std::int32_t table[kHighScoreCount] = {9000, 8000, 7000, 6000, 5000,
                                               4321, 4000, 3000, 2000, 1000};
  std::memcpy(g.records.highScores, table, sizeof table);
  g.records.newRankIndex = kNewEntry;
}

std::string EntryLine(std::int32_t i, Colour colour, std::int32_t score) {
  char line[64];
  std::snprintf(line, sizeof line, "text 500 %d %06X 20 %d", 80 + 30 * i, colour, score);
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
    ASSERT_EQ(h.game->scene.sceneTimer, std::max(120 - k, 0));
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
  ASSERT_EQ(h.game->scene.sceneTimer, 0);
  h.Frame({key::kSpace});
  EXPECT_EQ(h.game->scene.pendingScene, SceneReset);
  EXPECT_EQ(h.game->scene.sceneChangeDelay, 40 - 1);
  EXPECT_EQ(h.game->scene.sceneTimer, 20);
  EXPECT_EQ(h.game->overlays.flashState, 1);
  const Shown afterStart{true, true, true, false, 9, true, true};
  EXPECT_EQ(WhatIsShown(h.media), afterStart);
  for (int frame = f + 1; frame <= f + 38; ++frame) {
    ASSERT_EQ(h.game->scene.currentScene, SceneResults);
    h.Frame(frame % 2 != 0 ? std::initializer_list<int>{key::kSpace}
                           : std::initializer_list<int>{});
    Shown now = WhatIsShown(h.media);
    EXPECT_FALSE(now.rank) << frame;
    EXPECT_TRUE(now.pushSpace) << frame;
  }
  EXPECT_EQ(h.game->scene.currentScene, SceneReset);
  while (h.game->frame < f + 60) h.Frame();
  EXPECT_EQ(h.game->scene.currentScene, SceneTitle);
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
    h.game->scene.sceneTimer = c.timer;
    h.game->scene.sceneChangeDelay = c.delay;
    int acceptedAt = -1;
    for (std::size_t i = 0; i < c.space.size(); ++i) {
      h.Frame(c.space[i] ? std::initializer_list<int>{key::kSpace} : std::initializer_list<int>{});
      if (acceptedAt < 0 && h.game->scene.pendingScene == SceneReset) {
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

TEST(RankTitles, EveryThresholdAndTheScoreBelowIt) {
  struct Row {
    std::int32_t threshold;
    const char* title;
  };
  const Row rows[] = {
      {10000, " 破壊神 "}, {9500, "  ７段  "}, {9000, "  ６段  "}, {8500, "  ５段  "},
      {8000, "  ４段  "},  {7500, "  ３段  "}, {7000, "  ２段  "}, {6500, "  初段  "},
      {6000, "  １級  "},  {5500, " 準１級 "}, {5000, "  ２級  "}, {4500, " 準２級 "},
      {4000, "  ３級  "},  {3500, "  ４級  "}, {3000, "  ５級  "}, {2500, "  ６級  "},
      {2000, "  ７級  "},  {1500, "  ８級  "},
  };
  const char* below = "ランク外";
  for (std::size_t i = std::size(rows); i-- > 0;) {
    SCOPED_TRACE(rows[i].threshold);
    EXPECT_STREQ(RankTitle(rows[i].threshold), rows[i].title);
    EXPECT_STREQ(RankTitle(rows[i].threshold + 1), rows[i].title);
    EXPECT_STREQ(RankTitle(rows[i].threshold - 1), below);
    below = rows[i].title;
  }
  EXPECT_STREQ(RankTitle(INT32_MAX), " 破壊神 ");
  EXPECT_STREQ(RankTitle(0), "ランク外");
  EXPECT_STREQ(RankTitle(INT32_MIN), "ランク外");
}

TEST(RankTitles, EveryTitleIsAsWideAsEightHalfWidthCharacters) {
  for (std::int32_t score = 0; score <= 10000; score += 500) {
    const std::string title = RankTitle(score);
    int width = 0;
    for (std::size_t i = 0; i < title.size();) {
      const bool ascii = static_cast<unsigned char>(title[i]) < 0x80;
      width += ascii ? 1 : 2;  // the others are three-byte full-width characters
      i += ascii ? 1 : 3;
    }
    EXPECT_EQ(width, 8) << title;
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
    h.game->scene.sceneTimer = 0;
    h.game->scene.sceneChangeDelay = 0;
    h.game->play.round.score = c.score;
    DrawResults(*h.game);
    EXPECT_TRUE(h.media.Has(std::string("text 250 270 000000 20 ") + c.title));
  }
}

TEST(ResultsDrawing, EverythingInItsOrderOnceRevealed) {
  ScreenHarness h;
  ArriveAtResults(h, 25);
  h.game->scene.sceneTimer = 0;
  h.game->scene.sceneChangeDelay = 0;
  DrawResults(*h.game);

  testing::FakeMedia e;
  const Colour black = MakeColor(0, 0, 0);
  e.DrawImage(0, 0, testing::kImgResultBack, false);
  DrawFramedPanel(e, 92, 52, 278, 178, 2);
  e.DrawTextWithFont(100, 60, "コンボ数 12", black, testing::kFontMenu);
  e.DrawTextWithFont(100, 100, "命中率 87％", black, testing::kFontMenu);
  e.DrawTextWithFont(100, 140, "スコア 4321", black, testing::kFontMenu);
  DrawFramedPanel(e, 242, 262, 378, 308, 2);
  e.DrawTextWithFont(250, 270, "  ３級  ", black, testing::kFontMenu);
  DrawFramedPanel(e, 492, 72, 592, 382, 4);
  for (std::int32_t i = 0; i < kHighScoreCount; ++i) {
    const Colour colour = i == kNewEntry ? MakeColor(215, 10, 10) : black;
    e.log.push_back(EntryLine(i, colour, h.game->records.highScores[i]));
  }
  e.DrawTextWithFont(471, 53, "ハイスコア", black, testing::kFontMenu);
  e.DrawTextWithFont(470, 52, "ハイスコア", MakeColor(220, 220, 120), testing::kFontMenu);
  e.DrawTextWithFont(231, 401, "PUSH SPACE", black, testing::kFontMenu);
  e.DrawTextWithFont(230, 400, "PUSH SPACE", MakeColor(200, 20, 120), testing::kFontMenu);
  EXPECT_EQ(h.media.log, e.log);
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
    h.game->scene.sceneTimer = 0;
    h.game->scene.sceneChangeDelay = 0;
    DrawResults(*h.game);
    const Shown s = WhatIsShown(h.media);
    EXPECT_EQ(s.newEntry, c.newEntry);
    EXPECT_EQ(s.blackEntries, 9);
    EXPECT_EQ(s.pushSpace, c.pushSpace);

    h.game->scene.sceneChangeDelay = 5;  // after Start: lit whatever the count
    h.media.Clear();
    DrawResults(*h.game);
    EXPECT_TRUE(WhatIsShown(h.media).pushSpace);
  }
}

TEST(ResultsDrawing, ARoundOffTheTableShowsEveryScoreInBlack) {
  for (const std::int32_t frame : {0, 7}) {
    ScreenHarness h;
    ArriveAtResults(h, frame);
    h.game->records.newRankIndex = -1;
    h.game->scene.sceneTimer = 30;
    h.game->scene.sceneChangeDelay = 0;
    DrawResults(*h.game);
    EXPECT_EQ(WhatIsShown(h.media).blackEntries, kHighScoreCount);
    EXPECT_EQ(h.media.Calls("text 500 ").size(), static_cast<std::size_t>(kHighScoreCount));
  }
}

}  // namespace
}  // namespace hb
