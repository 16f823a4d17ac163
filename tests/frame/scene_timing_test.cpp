// The scene changes of the game as the frame loop runs them: which body runs
// on which frame, when the covers are opaque, and when input opens.
#include <gtest/gtest.h>

#include <memory>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "support/fake_media.h"
#include "support/test_handles.h"

namespace hb {
namespace {

using testing::FakeMedia;

struct FrameSeen {
  bool titleBody = false;    // the title picture was drawn
  bool optionsBody = false;  // the options picture was drawn
  bool flashOpaque = false;  // the black cover drawn without blending
  bool howToOpaque = false;
};

class SceneTimingTest : public ::testing::Test {
 protected:
  FakeMedia media;
  std::unique_ptr<Game> game = std::make_unique<Game>(media);

  void SetUp() override {
    testing::GiveTestHandles(game->io.assets);
    game->sim.frame = 0;  // the loop's first frame
  }

  FrameSeen Frame(std::initializer_list<int> keys = {}) {
    RawInput raw;
    for (int k : keys) raw.keys[k] = 1;
    media.Clear();
    EXPECT_EQ(RunFrame(game->sim, game->io, raw), FrameEnd::Present);
    game->sim.frame += 1;
    FrameSeen seen;
    const std::string title = "image 0 0 " + std::to_string(testing::kImgTitleBack) + " 0";
    const std::string options = "image 0 0 " + std::to_string(testing::kImgOptionsBack) + " 0";
    const std::string howTo = "image 0 0 " + std::to_string(testing::kImgHowTo) + " 0";
    bool blending = false;  // translucent: blending on with a value below 255
    for (const std::string& line : media.log) {
      if (line.rfind("blend ", 0) == 0) {
        blending = line.rfind("blend 1 ", 0) == 0 && std::stoi(line.substr(8)) < 255;
      }
      seen.titleBody |= line == title;
      seen.optionsBody |= line == options;
      seen.flashOpaque |= line == "box 0 0 640 480 000000" && !blending;
      seen.howToOpaque |= line == howTo && !blending;
    }
    return seen;
  }
};

TEST_F(SceneTimingTest, OptionsChosenOnFrameF) {
  // Down then A: 設定 chosen on frame F = 2.
  Frame();
  Frame({key::kDown});
  const int f = 2;
  game->sim.settings.seVolume = 50;
  std::vector<FrameSeen> seen;
  seen.push_back(Frame({key::kZ}));
  for (int k = 1; k <= 77; ++k) seen.push_back(Frame());
  for (int k = 0; k <= 77; ++k) {
    SCOPED_TRACE(::testing::Message() << "frame F+" << k);
    EXPECT_EQ(seen[k].flashOpaque, k >= 21 && k <= 65);
    EXPECT_EQ(seen[k].titleBody, k <= 38);
    EXPECT_EQ(seen[k].optionsBody, k >= 39);
  }
  EXPECT_EQ(game->sim.scene.currentScene, SceneOptions);
  // The options answer from F+79: Right held on F+78 is not taken, on F+79
  // it is, as the first frame of the hold.
  ASSERT_EQ(game->sim.frame, f + 78);
  Frame({key::kRight});
  EXPECT_EQ(game->sim.settings.seVolume, 50);
  Frame({key::kRight});
  EXPECT_EQ(game->sim.settings.seVolume, 51);
}

TEST_F(SceneTimingTest, StartChosenOnFrameF) {
  const int f = 1;
  Frame();
  std::vector<FrameSeen> seen;
  seen.push_back(Frame({key::kZ}));
  for (int k = 1; k <= 200; ++k) seen.push_back(Frame());
  for (int k = 0; k <= 200; ++k) {
    SCOPED_TRACE(::testing::Message() << "frame F+" << k);
    EXPECT_EQ(seen[k].howToOpaque, k >= 21 && k <= 175);
    EXPECT_EQ(seen[k].titleBody, k <= 38);
  }
  EXPECT_EQ(game->sim.scene.currentScene, ScenePlay);
  // The round's clock starts on F+359.
  while (game->sim.frame < f + 359) Frame();
  EXPECT_EQ(game->sim.play.round.roundFrame, 0);
  Frame();
  EXPECT_EQ(game->sim.play.round.roundFrame, 1);
}

// No frame of lag: a key down before frame N (sampled at its start) moves
// the cannon in frame N's own picture, in either direction.
TEST_F(SceneTimingTest, AKeyDownBeforeAFrameMovesTheCannonInThatFramesPicture) {
  Frame();
  Frame({key::kZ});
  while (game->sim.play.round.roundFrame < 10) Frame();
  // Appended rather than added up: GCC 12 for Windows warns, wrongly, that
  // " " + std::string may copy overlapping bytes.
  std::string cannon(1, ' ');
  cannon += std::to_string(testing::kImgCannon);
  cannon += " 1";
  // The cannon's height as the frame's picture draws it.
  const auto drawnY = [&] {
    int y = -1;
    for (const std::string& line : media.log) {
      if (line.rfind("imagec ", 0) == 0 && line.size() > cannon.size() &&
          line.compare(line.size() - cannon.size(), cannon.size(), cannon) == 0) {
        y = std::stoi(line.substr(line.find(' ', 7) + 1));
      }
    }
    return y;
  };
  Frame();
  const int still = drawnY();
  ASSERT_GE(still, 0) << "no cannon drawn";
  Frame();
  EXPECT_EQ(drawnY(), still);  // nothing held: it stays
  Frame({key::kUp});
  const int up = drawnY();
  EXPECT_LT(up, still);
  Frame({key::kDown});
  EXPECT_GT(drawnY(), up);
}

}  // namespace
}  // namespace hb
