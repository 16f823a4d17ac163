// Start-up and the frame loop, through a media layer that logs its calls.
#include "frame/frame_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame/game.h"
#include "input/input.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

namespace fs = std::filesystem;

// Where the first call starting with `prefix` stands in the log, or -1.
int IndexOf(const testing::FakeMedia& media, const std::string& prefix) {
  for (std::size_t i = 0; i < media.log.size(); ++i) {
    // rfind from position 0 can match only at the start, so this asks whether the line begins with
    // the prefix.
    if (media.log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Every prefix is found, each first call after the one before it.
void ExpectInOrder(const testing::FakeMedia& media, const std::vector<std::string>& prefixes) {
  // Starting at -1 lets a call at index 0 pass. A missing prefix sets last back to -1, so the
  // prefixes after it are judged afresh instead of failing along with it.
  int last = -1;
  std::string lastPrefix = "(start)";
  for (const std::string& prefix : prefixes) {
    const int index = IndexOf(media, prefix);
    EXPECT_NE(index, -1) << "no call " << prefix;
    EXPECT_GT(index, last) << "\"" << prefix << "\" comes before \"" << lastPrefix << "\"";
    last = index;
    lastPrefix = prefix;
  }
}

// Each test gets a game with its own scratch folder and a fake media layer. The members lean on
// their order: dir reads scratch, and game comes last so that it is destroyed before the media it
// was built with.
class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeGame(); }
  void TearDown() override {
    // Closes a trace that a test opened but did not read back; TraceLines nulls the pointer, so
    // nothing is closed twice.
    if (game->io.trace.file != nullptr) std::fclose(game->io.trace.file);
  }
  // Also called inside tests to start over from a fresh simulation. The io is new as well, so a
  // trace has to be opened after this call and closed before the next one.
  void MakeGame() {
    game = std::make_unique<Game>(media);
    game->io.saveDir = dir.string();
    game->io.assets.searchRoots = {dir.string()};
  }
  Simulation& sim() { return game->sim; }
  void TraceToFile() { game->io.trace.file = std::fopen(TracePath().c_str(), "w"); }
  // Closes the trace file and returns its lines.
  std::vector<std::string> TraceLines() {
    // Needs TraceToFile first. Closing writes out the buffered lines, without which the read below
    // could miss the end of the trace.
    std::fclose(game->io.trace.file);
    game->io.trace.file = nullptr;
    std::ifstream in(TracePath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string TracePath() const { return (dir / "trace").string(); }
  // The file is twelve bytes, three 32-bit values in a row. It is complete once this returns,
  // because the stream closes as it goes out of scope.
  void WriteSettings(std::int32_t se, std::int32_t bgm) {
    std::ofstream out(dir / "system", std::ios::binary);
    const std::int32_t values[3] = {se, bgm, 0};
    out.write(reinterpret_cast<const char*>(values), sizeof values);  // little-endian host
  }
  // Does not advance the simulation's frame number, so several calls in one test share the same
  // number.
  FrameEnd Run(const RawInput& raw, FramePicture picture = FramePicture::Draw) {
    return RunFrame(game->sim, game->io, raw, picture);
  }

  testing::ScratchDir scratch;
  fs::path dir{scratch.Path()};
  testing::FakeMedia media;
  std::unique_ptr<Game> game;
};

TEST_F(FrameLoopTest, StartUpAppliesTheStoredVolumesBeforeTheTitleMusicStarts) {
  // Effects and title music get volume * 255 / 100 cut toward zero: 30 gives 76.5, so 76, and -5
  // gives -12.75, so -12. The play music gets four fifths, taken before the cut: -5 gives -10.2,
  // so -10, where four fifths of -12 would give -9. Values outside 0 to 100 go through unclamped,
  // and without a file both volumes count as 100.
  struct Case {
    std::int32_t se, bgm, effects, title, play;
    bool file;
  };
  for (const Case c : {Case{100, 100, 255, 255, 204, false}, Case{30, 40, 76, 102, 81, true},
                       Case{40, 0, 102, 0, 0, true}, Case{150, -5, 382, -12, -10, true}}) {
    SCOPED_TRACE(::testing::Message() << c.se << " " << c.bgm);
    // The folder is shared by the cases, so a file left by the one before would otherwise be read
    // again.
    fs::remove(dir / "system");
    if (c.file) WriteSettings(c.se, c.bgm);
    MakeGame();
    TraceToFile();
    EXPECT_EQ(StartUp(game->sim, game->io, FullScreenAnswer::Windowed), 0);
    std::vector<std::string> expected;
    const char* effects[] = {"sndCursor",  "sndConfirm", "sndCancel",  "sndJingle1",
                             "sndJingle2", "sndFire",    "sndRail",    "sndDon",
                             "sndSplash",  "sndWhistle", "sndJingle3", "sndJingle4"};
    for (const char* name : effects) {
      // Start-up lines carry frame -1, since the loop has not run its first frame yet.
      expected.push_back("-1 volume " + std::string(name) + " " + std::to_string(c.effects));
    }
    expected.push_back("-1 volume bgmTitle " + std::to_string(c.title));
    expected.push_back("-1 volume bgmPlay " + std::to_string(c.play));
    expected.push_back("-1 play bgmTitle");
    // Comparing the whole trace also catches an extra line, or music that starts before its volume
    // is set.
    EXPECT_EQ(TraceLines(), expected);
  }
}

TEST_F(FrameLoopTest, StartUpRunsItsStepsInOrder) {
  ASSERT_EQ(StartUp(game->sim, game->io, FullScreenAnswer::Windowed), 0);
  // The window is set up before the media layer starts; nothing is shown or
  // loaded until it has.
  ExpectInOrder(
      media, {"windowmode 1", "scale 1.0 -1.0", "title ハタケバスター", "runinactive 0", "init"});
  const int init = IndexOf(media, "init");
  for (const char* load : {"show ", "font ", "image ", "strip ", "sound ", "play "}) {
    // A call that was never logged fails too, as its index of -1 is below that of init.
    EXPECT_GT(IndexOf(media, load), init) << load;
  }
  // The loading picture is up before anything is loaded, then the game's
  // drawing colors, fonts, pictures and sounds in their order, the volumes and
  // last the title music.
  ExpectInOrder(
      media, {"show ", "deftext 480 420 000000 ロード中...", "present", "key 0 255 0",
              "font (default) 28 5 2", "image graph/tomatreadme.png", "sound",
              "image graph/configtomato.png", "image graph/jagaimo.png", "strip graph/tomato.png",
              "image graph/jagaimoho.png", "image graph/kusa32.png", "image graph/hittomato.png",
              "image graph/result.png", "volume", "play "});
  EXPECT_TRUE(media.Has("font ＭＳ 明朝 54 10 2 -> 3"));
  EXPECT_EQ(media.log.back().rfind("play ", 0), 0u);
  EXPECT_EQ(sim().scene.currentScene, SceneTitle);
}

TEST_F(FrameLoopTest, StartUpLoadsTheMusicWithItsLoopStarts) {
  ASSERT_EQ(StartUp(game->sim, game->io, FullScreenAnswer::Windowed), 0);
  const SoundBank& bank = game->io.assets.sounds;
  EXPECT_TRUE(media.Has("loopstart " + std::to_string(bank.bgmHandle[1]) + " 58000"));
  EXPECT_TRUE(media.Has("loopstart " + std::to_string(bank.bgmHandle[0]) + " 18000"));
  // bgmPlay is loaded before bgmTitle, after the twelve effects.
  EXPECT_LT(bank.bgmHandle[1], bank.bgmHandle[0]);
  // Handles stand in for load order here, which relies on the fake giving later loads higher
  // numbers.
  EXPECT_LT(bank.seHandle[11], bank.bgmHandle[1]);
}

TEST_F(FrameLoopTest, AFailedMediaStartLoadsNothing) {
  media.initFails = true;
  EXPECT_EQ(StartUp(game->sim, game->io, FullScreenAnswer::Windowed), -1);
  // The fake logs init even when it fails, so init as the last line means no load followed it.
  EXPECT_EQ(media.log.back(), "init");
}

TEST_F(FrameLoopTest, TheQuestionIsAskedOnlyWhenNotAnsweredBefore) {
  struct Case {
    FullScreenAnswer answer;
    bool asked;
    const char* windowMode;
  };
  for (const Case c : {Case{FullScreenAnswer::Ask, true, "windowmode 1"},  // the fake answers No
                       Case{FullScreenAnswer::Windowed, false, "windowmode 1"},
                       Case{FullScreenAnswer::FullScreen, false, "windowmode 0"}}) {
    SCOPED_TRACE(c.windowMode);
    // The fake outlives each game, and IndexOf finds the first match, so calls left from the case
    // before would be taken for this one's.
    media.Clear();
    MakeGame();
    StartUp(game->sim, game->io, c.answer);
    // Exactly one call: the mode is not set first and then corrected after the answer.
    EXPECT_EQ(media.Calls("windowmode").size(), 1u);
    if (c.asked) {
      ExpectInOrder(media, {"ask フルスクリーンにしますか？|ハタケバスター", c.windowMode, "init"});
    } else {
      EXPECT_TRUE(media.Calls("ask").empty());
      ExpectInOrder(media, {c.windowMode, "init"});
    }
  }
}

TEST_F(FrameLoopTest, EscapeEndsTheFrameBeforeAnythingIsDrawn) {
  RawInput raw;
  raw.keys[key::kEscape] = 1;
  // Control and 2 are held as well, so a frame that went on past Escape would log a scale call and
  // fail the comparison of the whole log below.
  raw.keys[key::kLeftControl] = 1;
  raw.keys[key::kTwo] = 1;
  sim().scene.sceneChangeDelay = 10;
  EXPECT_EQ(Run(raw), FrameEnd::Quit);
  EXPECT_EQ(media.log, std::vector<std::string>{"clear"});
  EXPECT_EQ(sim().scene.sceneChangeDelay, 10);  // no switch, no fade
}

TEST_F(FrameLoopTest, ControlAndTwoDoubleTheWindowOnEveryFrameTheyAreHeld) {
  RawInput raw;
  raw.keys[key::kLeftControl] = 1;
  EXPECT_EQ(Run(raw), FrameEnd::Present);
  EXPECT_TRUE(media.Calls("scale").empty());
  raw.keys[key::kTwo] = 1;
  Run(raw);
  Run(raw, FramePicture::Skip);  // the window is not part of the picture
  // One call for each of the two frames with both keys down, so it acts on the held state and not
  // only on the first press.
  EXPECT_EQ(media.Calls("scale 2.0 -1.0").size(), 2u);
}

TEST_F(FrameLoopTest, QuitSceneEndsTheProgramUnpresented) {
  sim().scene.currentScene = SceneQuit;
  EXPECT_EQ(Run(RawInput{}), FrameEnd::Quit);
}

TEST_F(FrameLoopTest, ResetSceneResetsTheRoundAndGoesToTheTitleInTheSameFrame) {
  TraceToFile();
  sim().frame = 7;
  sim().scene.currentScene = SceneReset;
  sim().play.round.score = 1234;
  // Any height other than the default would do; the check compares with a fresh Cannon, so it does
  // not depend on the default's value.
  sim().play.cannon.y = 80.0f;
  EXPECT_EQ(Run(RawInput{}), FrameEnd::Present);
  EXPECT_EQ(sim().scene.currentScene, SceneTitle);
  EXPECT_EQ(sim().play.round.score, 0);
  EXPECT_EQ(sim().play.cannon.y, Cannon{}.y);
  const std::vector<std::string> lines = TraceLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "7 scene SceneTitle");  // stamped with the simulation's frame
}

TEST_F(FrameLoopTest, InputIsSampledBeforeTheSceneBodyEveryFrame) {
  RawInput raw;
  raw.keys[key::kZ] = 1;
  raw.pad = bindStart;
  for (int i = 0; i < 3; ++i) Run(raw);
  // The hold counts frames, one more for each frame the key is down, and falls to 0 on the first
  // frame without it.
  EXPECT_EQ(sim().input.keyHold[key::kZ], 3);
  EXPECT_EQ(GetPadHold(sim().input, bindStart), 3);
  Run(RawInput{});
  EXPECT_EQ(sim().input.keyHold[key::kZ], 0);
}

}  // namespace
}  // namespace hb
