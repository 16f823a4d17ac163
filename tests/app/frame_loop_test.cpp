// Start-up and the frame loop, through a media layer that logs its calls.
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

namespace fs = std::filesystem;

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = std::make_unique<Game>(media);
    game->saveDir = dir.string();
    game->assets.searchRoots = {dir.string()};
  }
  void TearDown() override {
    if (game->trace.file != nullptr) std::fclose(game->trace.file);
  }
  // Starts up with the trace going to a file; returns the trace's lines.
  std::vector<std::string> StartUpTraced() {
    const std::string tracePath = (dir / "trace").string();
    game->trace.file = std::fopen(tracePath.c_str(), "w");
    EXPECT_EQ(StartUp(*game, FullScreenAnswer::Windowed), 0);
    std::fclose(game->trace.file);
    game->trace.file = nullptr;
    std::ifstream in(tracePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void WriteSettings(std::int32_t se, std::int32_t bgm) {
    std::ofstream out(dir / "system", std::ios::binary);
    const std::int32_t values[3] = {se, bgm, 0};
    out.write(reinterpret_cast<const char*>(values), sizeof values);  // little-endian host
  }

  testing::ScratchDir scratch;
  fs::path dir{scratch.Path()};
  testing::FakeMedia media;
  std::unique_ptr<Game> game;
};

TEST_F(FrameLoopTest, StartUpAppliesTheStoredVolumesBeforeTheTitleMusicStarts) {
  struct Case {
    std::int32_t se, bgm, effects, title, play;
    bool file;
  };
  for (const Case c : {Case{100, 100, 255, 255, 204, false}, Case{30, 40, 76, 102, 81, true},
                       Case{40, 0, 102, 0, 0, true}, Case{150, -5, 382, -12, -10, true}}) {
    SCOPED_TRACE(::testing::Message() << c.se << " " << c.bgm);
    fs::remove(dir / "system");
    if (c.file) WriteSettings(c.se, c.bgm);
    game = std::make_unique<Game>(media);
    game->saveDir = dir.string();
    const auto trace = StartUpTraced();
    std::vector<std::string> expected;
    const char* effects[] = {"sndCursor",  "sndConfirm", "sndCancel",  "sndJingle1",
                             "sndJingle2", "sndFire",    "sndRail",    "sndDon",
                             "sndSplash",  "sndWhistle", "sndJingle3", "sndJingle4"};
    for (const char* name : effects) {
      expected.push_back("-1 volume " + std::string(name) + " " + std::to_string(c.effects));
    }
    expected.push_back("-1 volume bgmTitle " + std::to_string(c.title));
    expected.push_back("-1 volume bgmPlay " + std::to_string(c.play));
    expected.push_back("-1 play bgmTitle");
    EXPECT_EQ(trace, expected);
  }
}

TEST_F(FrameLoopTest, StartUpRunsItsStepsInOrder) {
  ASSERT_EQ(StartUp(*game, FullScreenAnswer::Windowed), 0);
  auto index = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < media.log.size(); ++i) {
      if (media.log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no call " << prefix;
    return -1;
  };
  EXPECT_EQ(media.log[0], "windowmode 1");
  EXPECT_EQ(media.log[1], "scale 1.0 -1.0");
  EXPECT_EQ(media.log[2], "title ハタケバスター");
  EXPECT_EQ(media.log[3], "runinactive 0");
  EXPECT_EQ(media.log[4], "init");
  EXPECT_LT(index("show "), index("deftext 480 420 000000 ロード中..."));
  EXPECT_LT(index("deftext"), index("present"));
  EXPECT_LT(index("present"), index("key 0 255 0"));
  EXPECT_LT(index("key 0 255 0"), index("font (default) 28 5 2"));
  EXPECT_TRUE(media.Has("font ＭＳ 明朝 54 10 2 -> 3"));
  EXPECT_LT(index("image graph/tomatreadme.png"), index("sound"));
  EXPECT_LT(index("sound"), index("image graph/configtomato.png"));
  EXPECT_LT(index("image graph/configtomato.png"), index("image graph/jagaimo.png"));
  EXPECT_LT(index("strip graph/tomato.png"), index("image graph/jagaimoho.png"));
  EXPECT_LT(index("image graph/kusa32.png"), index("image graph/hittomato.png"));
  EXPECT_LT(index("image graph/hittomato.png"), index("image graph/result.png"));
  EXPECT_LT(index("image graph/result.png"), index("volume"));
  EXPECT_EQ(media.log.back().rfind("play ", 0), 0u);
  EXPECT_EQ(game->scene.currentScene, SceneTitle);
}

TEST_F(FrameLoopTest, StartUpLoadsTheMusicWithItsLoopStarts) {
  ASSERT_EQ(StartUp(*game, FullScreenAnswer::Windowed), 0);
  const SoundBank& bank = game->assets.sounds;
  EXPECT_TRUE(media.Has("loopstart " + std::to_string(bank.bgmHandle[1]) + " 58000"));
  EXPECT_TRUE(media.Has("loopstart " + std::to_string(bank.bgmHandle[0]) + " 18000"));
  // bgmPlay is loaded before bgmTitle, after the twelve effects.
  EXPECT_LT(bank.bgmHandle[1], bank.bgmHandle[0]);
  EXPECT_LT(bank.seHandle[11], bank.bgmHandle[1]);
}

TEST_F(FrameLoopTest, AFailedMediaStartLoadsNothing) {
  media.initFails = true;
  EXPECT_EQ(StartUp(*game, FullScreenAnswer::Windowed), -1);
  EXPECT_EQ(media.log.back(), "init");
}

TEST_F(FrameLoopTest, TheQuestionIsAskedOnlyWhenNotAnsweredBefore) {
  StartUp(*game, FullScreenAnswer::Ask);
  EXPECT_EQ(media.log[0], "ask フルスクリーンにしますか？|ハタケバスター");
  EXPECT_EQ(media.log[1], "windowmode 1");  // the fake answers No
  media.Clear();
  game = std::make_unique<Game>(media);
  StartUp(*game, FullScreenAnswer::FullScreen);
  EXPECT_EQ(media.log[0], "windowmode 0");
}

TEST_F(FrameLoopTest, EscapeEndsTheFrameBeforeAnythingIsDrawn) {
  RawInput raw;
  raw.keys[key::kEscape] = 1;
  raw.keys[key::kLeftControl] = 1;
  raw.keys[key::kTwo] = 1;
  game->scene.sceneChangeDelay = 10;
  EXPECT_EQ(RunFrame(*game, raw), FrameEnd::Quit);
  EXPECT_EQ(media.log, std::vector<std::string>{"clear"});
  EXPECT_EQ(game->scene.sceneChangeDelay, 10);  // no switch, no fade
}

TEST_F(FrameLoopTest, ControlAndTwoDoubleTheWindowOnEveryFrameTheyAreHeld) {
  RawInput raw;
  raw.keys[key::kLeftControl] = 1;
  EXPECT_EQ(RunFrame(*game, raw), FrameEnd::Present);
  EXPECT_TRUE(media.Calls("scale").empty());
  raw.keys[key::kTwo] = 1;
  RunFrame(*game, raw);
  RunFrame(*game, raw);
  EXPECT_EQ(media.Calls("scale 2.0 -1.0").size(), 2u);
}

TEST_F(FrameLoopTest, QuitSceneEndsTheProgramUnpresented) {
  game->scene.currentScene = SceneQuit;
  EXPECT_EQ(RunFrame(*game, RawInput{}), FrameEnd::Quit);
}

TEST_F(FrameLoopTest, ResetSceneResetsTheRoundAndGoesToTheTitleInTheSameFrame) {
  const std::string tracePath = (dir / "trace").string();
  game->trace.file = std::fopen(tracePath.c_str(), "w");
  game->frame = 7;
  game->scene.currentScene = SceneReset;
  game->play.round.score = 1234;
  game->play.cannon.y = 80.0f;
  EXPECT_EQ(RunFrame(*game, RawInput{}), FrameEnd::Present);
  EXPECT_EQ(game->scene.currentScene, SceneTitle);
  std::fclose(game->trace.file);
  game->trace.file = nullptr;
  std::ifstream in(tracePath);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "7 scene SceneTitle");
}

TEST_F(FrameLoopTest, InputIsSampledBeforeTheSceneBodyEveryFrame) {
  RawInput raw;
  raw.keys[key::kZ] = 1;
  raw.pad = bindStart;
  for (int i = 0; i < 3; ++i) RunFrame(*game, raw);
  EXPECT_EQ(game->input.keyHold[key::kZ], 3);
  EXPECT_EQ(GetPadHold(game->input, bindStart), 3);
  RunFrame(*game, RawInput{});
  EXPECT_EQ(game->input.keyHold[key::kZ], 0);
}

}  // namespace
}  // namespace hb
