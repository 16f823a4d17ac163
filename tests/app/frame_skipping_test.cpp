// Frame skipping: when the media layer reports the loop behind the clock,
// the program runs the missed frames without their picture. A whole game
// replayed that way gives the same stats, trace and recording (with its
// state checksums) as one that draws every frame. Also the command-line
// options of the window's scaling and the frame log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "media/null_media.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

// What a LaggingMedia saw, kept beyond its life (the program owns it).
struct Seen {
  std::string events;  // C: a frame cleared (drawn), S: a screenshot, P: a present
  int framesSkipped = 0;
  int mostAsked = -1;
};

// A media layer that presents nothing but keeps count, and reports the
// loop behind by a repeating pattern of frames after every present.
class LaggingMedia : public NullMedia {
 public:
  LaggingMedia(std::vector<int> behind, Seen& seen) : behind_(std::move(behind)), seen_(seen) {}

  void ClearScreen() override { seen_.events += 'C'; }
  void PresentFrame() override { seen_.events += 'P'; }
  bool SaveScreenshot(std::FILE*) override {
    seen_.events += 'S';
    return true;
  }
  int FramesToSkip(int most) override {
    seen_.mostAsked = most;
    if (behind_.empty()) return 0;
    const int behind = behind_[next_++ % behind_.size()];
    const int skipped = behind < most ? behind : most;
    seen_.framesSkipped += skipped;
    return skipped;
  }

 private:
  std::vector<int> behind_;
  std::size_t next_ = 0;
  Seen& seen_;
};

// The whole game: a round with a shot every 12 frames and the cannon moving,
// its end and results, and back to the title.
std::string WholeGameReplay() {
  std::ostringstream text;
  text << "hatakebuster-replay 1\nseed 20261215\n2 +z\n3 -z\n";
  for (int f = 400; f < 7700; f += 12) {
    text << f << " +z\n" << f + 1 << " -z\n";
    if (f == 492) text << "500 +up\n";
    if (f == 552) text << "560 -up\n";
    if (f == 2992) text << "3000 +down\n";
    if (f == 3088) text << "3100 -down\n";
  }
  text << "8100 +space\n8101 -space\nend 8200\n";
  return text.str();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProgramRun {
  int status = -1;
  std::string stats, trace, recording;
};

// Runs the program on `media` in a folder of its own (where it keeps its
// saved files), replaying the folder's run.txt.
ProgramRun RunWith(const testing::ScratchDir& dir, const std::string& name,
                   std::unique_ptr<Media> media, std::vector<std::string> extra = {}) {
  const std::string folder = dir.File(name);
  std::filesystem::create_directory(folder);
  std::vector<std::string> args = {"hatakebuster", "--replay",         dir.File("run.txt"),
                                   "--stats",      "--trace",          folder + "/trace.txt",
                                   "--record",     folder + "/rec.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  Media* given = media.release();
  ::testing::internal::CaptureStdout();
  ProgramRun run;
  run.status = RunProgram(static_cast<int>(argv.size()), argv.data(),
                          [given](bool) { return std::unique_ptr<Media>(given); });
  run.stats = ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(home);
  run.trace = ReadFile(folder + "/trace.txt");
  run.recording = ReadFile(folder + "/rec.txt");
  return run;
}

TEST(FrameSkipping, AWholeGameGivesTheSameStatsTraceAndChecksums) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << WholeGameReplay();

  Seen seenDrawn;
  const ProgramRun drawn =
      RunWith(dir, "drawn", std::make_unique<LaggingMedia>(std::vector<int>{}, seenDrawn));
  ASSERT_EQ(drawn.status, 0);
  ASSERT_NE(drawn.stats.find("\"frames\":8201,"), std::string::npos) << drawn.stats;
  ASSERT_NE(drawn.trace.find(" save record\n"), std::string::npos);  // the round ended
  ASSERT_EQ(seenDrawn.framesSkipped, 0);

  // Behind by one frame every time; by nothing, a few and more than the
  // loop catches up at once, in turn; and always far behind.
  const std::vector<std::vector<int>> patterns = {{1}, {0, 2, 0, 0, 9, 1, 3}, {100}};
  for (const std::vector<int>& pattern : patterns) {
    SCOPED_TRACE("behind by " + std::to_string(pattern[0]) + "...");
    Seen seen;
    const ProgramRun lagging = RunWith(dir, "lagging" + std::to_string(pattern[0]),
                                       std::make_unique<LaggingMedia>(pattern, seen));
    EXPECT_EQ(lagging.status, 0);
    EXPECT_EQ(lagging.stats, drawn.stats);
    EXPECT_EQ(lagging.trace, drawn.trace);
    EXPECT_EQ(lagging.recording, drawn.recording);  // every frame's inputs and checksums
    // Every frame is either drawn and presented, or skipped and not drawn;
    // the loading picture is presented too. (The last frame may have been
    // behind and asked for skips that never ran.)
    const auto count = [&seen](char c) {
      return static_cast<int>(std::count(seen.events.begin(), seen.events.end(), c));
    };
    EXPECT_EQ(count('P'), count('C') + 1);
    EXPECT_GE(count('C') + seen.framesSkipped, 8201);
    EXPECT_LE(count('C') + seen.framesSkipped, 8201 + seen.mostAsked);
    EXPECT_LT(count('C'), 8201 * 7 / 8);
  }
}

TEST(FrameSkipping, AFrameWithAScreenshotIsDrawnEvenWhenBehind) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << "hatakebuster-replay 1\nseed 5\nend 200\n";
  Seen seen;
  const ProgramRun run =
      RunWith(dir, "shots", std::make_unique<LaggingMedia>(std::vector<int>{4}, seen),
              {"--screenshot", "3:a.png", "--screenshot", "4:b.png", "--screenshot", "150:c.png"});
  EXPECT_EQ(run.status, 0);
  // Frames 0, 5, 10, ... are drawn, and 3, 4 and 150 for their screenshots,
  // each cleared before it is saved.
  int shots = 0;
  for (std::size_t i = 0; i < seen.events.size(); ++i) {
    if (seen.events[i] != 'S') continue;
    ++shots;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(seen.events[i - 1], 'C') << seen.events.substr(0, i + 1);
  }
  EXPECT_EQ(shots, 3);
  EXPECT_GT(seen.framesSkipped, 100);
}

TEST(FrameSkipping, TheLoopCatchesUpAFewFramesAtATime) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << "hatakebuster-replay 1\nseed 5\nend 30\n";
  Seen seen;
  EXPECT_EQ(RunWith(dir, "run", std::make_unique<LaggingMedia>(std::vector<int>{}, seen)).status,
            0);
  EXPECT_GE(seen.mostAsked, 2);
  EXPECT_LE(seen.mostAsked, 8);
}

TEST(CommandLine, TakesAScaleModeAndAFrameLog) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    ScaleMode mode;
    const char* logOrError;
  };
  const Case cases[] = {
      {{}, true, ScaleMode::Integer, ""},
      {{"--scale-mode", "integer"}, true, ScaleMode::Integer, ""},
      {{"--scale-mode", "nearest"}, true, ScaleMode::Nearest, ""},
      {{"--scale-mode", "smooth", "--frame-log", "f.txt"}, true, ScaleMode::Smooth, "f.txt"},
      {{"--scale-mode", "stretch"}, false, ScaleMode::Integer, "--scale-mode needs integer"},
      {{"--scale-mode"}, false, ScaleMode::Integer, "--scale-mode needs a value"},
      {{"--frame-log"}, false, ScaleMode::Integer, "--frame-log needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"hatakebuster"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine line;
    std::string error;
    ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error), c.ok)
        << error;
    if (c.ok) {
      EXPECT_EQ(line.scaleMode, c.mode);
      EXPECT_EQ(line.frameLogPath, c.logOrError);
    } else {
      EXPECT_EQ(error.rfind(c.logOrError, 0), 0u) << "got: " << error;
    }
  }
}

}  // namespace
}  // namespace hb
