// The HUD's texts, their formats and places, frame by frame.
#include "round/hud.h"

#include "round_test_support.h"
#include "screens/framed_panels.h"

namespace hb::testing {
namespace {

// Every text line (font and position included) of a frame, in order.
class HudTest : public RoundTest {
 protected:
  // The comparisons against this list are exact, so an added, missing or reordered text fails
  // them. They also rely on the log holding one frame's calls: the first test runs two frames, and
  // the second list does not repeat the first frame's lines.
  std::vector<std::string> Texts() const { return media.Calls("text "); }
  // Picks the large captions by the font number that follows the colour in a logged line. The
  // panel's own lines carry 21 there and drop out, which leaves the countdown digits for the clock
  // test.
  std::vector<std::string> MiddleTexts() const {
    std::vector<std::string> out;
    for (const std::string& line : media.Calls("text ")) {
      if (line.find(" 22 ") != std::string::npos) out.push_back(line);
    }
    return out;
  }
};

// The combo and the clock come first in both frames, and the score and the rate are appended after
// them in the second, so the lists pin the drawing order as well as the values.
TEST_F(HudTest, FirstPlayFrameHasNoScoreNorRateThenTheRunningValuesFollow) {
  sim.scene.sceneChangeDelay = 1;
  sim.scene.sceneTimer = 320;
  Frame();
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "text 240 20 000000 21 コンボ  0:  0",
                         "text 80 50 000000 21 残り時間120秒",
                     }));
  Frame();
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "text 240 20 000000 21 コンボ  0:  0",
                         "text 80 50 000000 21 残り時間120秒",
                         "text 20 20 000000 21 スコア   0",
                         "text 240 50 000000 21 命中率  0％",
                     }));
}

TEST_F(HudTest, RunningScoreShowsTheProjectedFinalScoreAndTheRate) {
  round.roundFrame = 100;
  round.score = 2000;
  round.hitCount = 60;
  round.shotCount = 80;
  round.combo = 3;
  round.maxCombo = 15;
  round.spawnCount = 200;
  Frame();
  // The rate is 60 hits of 80 shots, 75 percent. At frame 100 one whole second has gone (100 / 60
  // = 1), so the clock reads 119. The score line gives the projected total first and the points so
  // far after the colon.
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "text 240 20 000000 21 コンボ  3: 15",
                         "text 80 50 000000 21 残り時間119秒",
                         "text 20 20 000000 21 スコア4250: 2000",
                         "text 240 50 000000 21 命中率 75％",
                     }));
}

TEST_F(HudTest, PanelIsAGreyBoxInItsDoubleFrame) {
  // DrawHud is called directly here, so the log is emptied by hand to keep earlier calls out of
  // the comparison.
  media.Clear();
  DrawHud(sim, media, io.assets);
  FakeMedia expected;
  expected.DrawFilledBox(14, 14, 400, 80, MakeColor(220, 220, 220));
  DrawRoundedFrame(expected, 14, 14, 400, 80, 6, 4, MakeColor(80, 100, 180),
                   MakeColor(180, 200, 240));
  // Boxes are gathered first and circles after them, so the order within each kind is compared but
  // not how the two kinds interleave. Texts are left out.
  const auto shapes = [](const FakeMedia& m) {
    std::vector<std::string> out = m.Calls("box ");
    for (const std::string& c : m.Calls("circle ")) out.push_back(c);
    return out;
  };
  EXPECT_EQ(shapes(media), shapes(expected));
  // The fill has to be the very first call, since the frame's bands are drawn over its edges. The
  // literal also checks the colour without MakeColor: 220 is DC in hex.
  EXPECT_EQ(media.log.front(), "box 14 14 400 80 DCDCDC");
}

TEST_F(HudTest, ClockTextAndCountdownFollowTheRoundFrame) {
  struct Case {
    std::int32_t roundFrame;
    const char* clock;
    std::vector<std::string> middle;
  };
  const std::string at280 = "text 280 200 000000 22 ";
  // The clock shows 120 less the whole seconds gone: frame 59 still gives 120, frame 60 gives 119,
  // and 7019 / 60 = 116 gives 4. The large digit joins in at 3, from frame 7020. From 7200 the
  // clock's number gives way to a word, and the large zero is expected twice on that exact frame,
  // then once.
  for (const Case& c : {
           Case{0, "残り時間120秒", {}},
           Case{59, "残り時間120秒", {}},
           Case{60, "残り時間119秒", {}},
           Case{7019, "残り時間  4秒", {}},
           Case{7020, "残り時間  3秒", {at280 + "3"}},
           Case{7079, "残り時間  3秒", {at280 + "3"}},
           Case{7080, "残り時間  2秒", {at280 + "2"}},
           Case{7140, "残り時間  1秒", {at280 + "1"}},
           Case{7199, "残り時間  1秒", {at280 + "1"}},
           Case{7200, "残り時間 余白", {at280 + "0", at280 + "0"}},
           Case{7201, "残り時間 余白", {at280 + "0"}},
           Case{7230, "残り時間 余白", {at280 + "0"}},
       }) {
    SCOPED_TRACE(c.roundFrame);
    // The reset comes before the fields are set, as it would wipe them, and it keeps one case's
    // round from running on into the next.
    ResetRound(play, sim.rng);
    round.roundFrame = c.roundFrame;
    round.spawnCount = 200;
    Frame();
    EXPECT_TRUE(media.Has(std::string("text 80 50 000000 21 ") + c.clock));
    EXPECT_EQ(MiddleTexts(), c.middle);
  }
}

TEST_F(HudTest, StartCaptionShowsWhileTheTimerRunsFrom39To1) {
  // The timers 40 and 0 lie just outside the caption's range, 39 and 1 just inside it.
  for (const std::int32_t timer : {40, 39, 1, 0}) {
    SCOPED_TRACE(timer);
    sim.scene.sceneTimer = timer;
    // Without this, the caption drawn for timer 1 would still be found in the log at timer 0.
    media.Clear();
    DrawHud(sim, media, io.assets);
    const bool shown = media.Has("text 300 240 000000 22 スタート");
    EXPECT_EQ(shown, timer >= 1 && timer <= 39);
  }
}

// The first case has the score, hits, shots and best combo of the running score test and must end
// on the 4250 projected there, now without the points so far. The second has no shots: the rate
// must come out as 0 despite the zero divisor, and the final score as 0, not 120. Here the rate is
// drawn before the score, the reverse of a running frame.
TEST_F(HudTest, EndOfRoundShowsTheFinalValuesAndTheEndCaption) {
  struct Case {
    std::int32_t score, hits, shots, maxCombo;
    std::vector<std::string> texts;
  };
  for (const Case& c : {
           Case{2000,
                60,
                80,
                15,
                {"text 240 20 000000 21 コンボ  0: 15", "text 80 50 000000 21 残り時間 余白",
                 "text 240 50 000000 21 命中率 75％", "text 20 20 000000 21 スコア4250",
                 "text 240 200 000000 22 しゅーりょー"}},
           Case{120,
                0,
                0,
                0,
                {"text 240 20 000000 21 コンボ  0:  0", "text 80 50 000000 21 残り時間 余白",
                 "text 240 50 000000 21 命中率  0％", "text 20 20 000000 21 スコア   0",
                 "text 240 200 000000 22 しゅーりょー"}},
       }) {
    SCOPED_TRACE(c.score);
    ResetRound(play, sim.rng);
    // The previous case ended its round, so the scene registers start afresh and the play scene is
    // set again before the next one.
    sim.scene = SceneRegisters{};
    sim.scene.currentScene = ScenePlay;
    round.roundFrame = 7300;
    round.score = c.score;
    round.hitCount = c.hits;
    round.shotCount = c.shots;
    round.maxCombo = c.maxCombo;
    Frame();  // the round ends in this frame
    EXPECT_EQ(Texts(), c.texts);
    Frame();  // and the closing frames show the same
    // Equal texts in the second frame also show that the final score is not worked out again on
    // top of itself.
    EXPECT_EQ(Texts(), c.texts);
  }
}

// A corner circle's radius is half the band's width less one, so a width of 2 gives 2 / 2 - 1 = 0.
// Both bands are 2 wide here, so the two colours land on the same places.
TEST(RoundedFrame, CornersOfAThinBandAreSinglePixels) {
  FakeMedia media;
  DrawRoundedFrame(media, 10, 20, 100, 60, 2, 2, 0x111111, 0x222222);
  EXPECT_EQ(media.Calls("circle "), (std::vector<std::string>{
                                        "circle 10 20 0 111111",
                                        "circle 10 60 0 111111",
                                        "circle 99 20 0 111111",
                                        "circle 99 60 0 111111",
                                        "circle 10 20 0 222222",
                                        "circle 10 60 0 222222",
                                        "circle 99 20 0 222222",
                                        "circle 99 60 0 222222",
                                    }));
  // A side's box reaches half the width to either side of its edge: the left edge at 10 gives 9 to
  // 11.
  EXPECT_EQ(media.Calls("box ").front(), "box 9 20 11 60 111111");
}

// Width 8 spans 10 - 4 to 10 + 4 and width 4 spans 8 to 12, which leaves 2 pixels of the first
// colour on either side. The whole first band must be drawn before the second, or it would cover
// the light line. The right-hand circles are centred at 99, one short of the edge at 100, while
// the lower ones sit on 60 itself.
TEST(RoundedFrame, EightAndFourMakeALightLineWithDarkBorders) {
  FakeMedia media;
  DrawRoundedFrame(media, 10, 20, 100, 60, 8, 4, 0x111111, 0x222222);
  EXPECT_EQ(media.log, (std::vector<std::string>{
                           "box 6 20 14 60 111111",
                           "box 10 16 100 24 111111",
                           "box 96 20 104 60 111111",
                           "box 10 56 100 64 111111",
                           "circle 10 20 3 111111",
                           "circle 10 60 3 111111",
                           "circle 99 20 3 111111",
                           "circle 99 60 3 111111",
                           "box 8 20 12 60 222222",
                           "box 10 18 100 22 222222",
                           "box 98 20 102 60 222222",
                           "box 10 58 100 62 222222",
                           "circle 10 20 1 222222",
                           "circle 10 60 1 222222",
                           "circle 99 20 1 222222",
                           "circle 99 60 1 222222",
                       }));
}

}  // namespace
}  // namespace hb::testing
