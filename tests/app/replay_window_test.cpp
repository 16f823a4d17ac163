// The replay's viewer window through the whole program: left alone it makes
// exactly the media calls, stats and trace of a plain replay; driven by its
// keys (pauses, seeks back and forward, steps, speeds) and then sent to the
// end it gives the plain replay's stats and trace; its music follows the
// viewing; and a check that differs still ends it with status 3 however it
// was reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

// Keys as the viewer reads them (DirectInput codes).
constexpr int kSpace = 57;
constexpr int kComma = 51;
constexpr int kPeriod = 52;
constexpr int kHome = 199;
constexpr int kUp = 200;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kEnd = 207;
constexpr int kDown = 208;

// FakeMedia that presses a key at given pumps of the events, and closes the
// window at a given pump (never: 0).
class KeyedMedia : public testing::FakeMedia {
 public:
  KeyedMedia(std::map<int, int> presses, int closeAt, std::vector<std::string>& log)
      : presses_(std::move(presses)), closeAt_(closeAt), kept_(log) {}
  ~KeyedMedia() override { kept_ = log; }

  int PumpEvents() override {
    ++pumps_;
    return closeAt_ != 0 && pumps_ >= closeAt_ ? 1 : FakeMedia::PumpEvents();
  }
  void ReadKeyboard(std::uint8_t keys[256]) override {
    FakeMedia::ReadKeyboard(keys);
    const auto press = presses_.find(pumps_);
    if (press != presses_.end()) keys[press->second] = 1;
  }

 private:
  std::map<int, int> presses_;
  int closeAt_;
  int pumps_ = 0;
  std::vector<std::string>& kept_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Watched {
  int status = -1;
  std::string stats, trace;
  std::vector<std::string> log;  // every media call
};

// The program on run.txt of `dir`, in a folder of its own, in a window.
Watched Watch(const testing::ScratchDir& dir, const std::string& name, std::map<int, int> presses,
              int closeAt, std::vector<std::string> extra = {}, int behind = 0) {
  const std::string folder = dir.File(name);
  std::filesystem::create_directory(folder);
  std::vector<std::string> args = {"hatakebuster",       "--windowed", "--replay",
                                   dir.File("run.txt"),  "--stats",    "--trace",
                                   folder + "/trace.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  Watched run;
  auto media = std::make_unique<KeyedMedia>(std::move(presses), closeAt, run.log);
  media->framesBehind = behind;
  Media* given = media.release();
  ::testing::internal::CaptureStdout();
  run.status = RunProgram(static_cast<int>(argv.size()), argv.data(),
                          [given](bool) { return std::unique_ptr<Media>(given); });
  run.stats = ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(home);
  run.trace = ReadFile(folder + "/trace.txt");
  return run;
}

// A round played through its end and results, back to the title.
std::string RoundReplay(bool badCheck) {
  std::ostringstream text;
  text << "hatakebuster-replay 2\nseed 4242\n2 +z\n3 -z\n";
  for (int f = 400; f < 7700; f += 12) text << f << " +z\n" << f + 1 << " -z\n";
  if (badCheck) text << "7700 check 0123456789abcdef\n";
  text << "8100 +space\n8101 -space\nend 8200\n";
  return text.str();
}

TEST(ReplayWindow, LeftAloneIsAPlainReplayCallForCall) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << RoundReplay(false);
  // On time, and behind by two frames after every present (skipping).
  for (const int behind : {0, 2}) {
    SCOPED_TRACE("behind by " + std::to_string(behind));
    const std::string name = std::to_string(behind);
    // A recording makes the replay a plain one, drawn by the run loop.
    const Watched plain =
        Watch(dir, "plain" + name, {}, 0, {"--record", dir.File("rec.txt")}, behind);
    const Watched watched = Watch(dir, "watched" + name, {}, 0, {}, behind);
    ASSERT_EQ(plain.status, 0);
    ASSERT_NE(plain.stats.find("\"frames\":8201,"), std::string::npos) << plain.stats;
    EXPECT_EQ(watched.status, 0);
    EXPECT_EQ(watched.stats, plain.stats);
    EXPECT_EQ(watched.trace, plain.trace);
    EXPECT_GT(plain.log.size(), 8201u);
    // But for the viewer's own font, made before frame 0.
    std::vector<std::string> calls = watched.log;
    const auto font = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("font (default) 14 ", 0) == 0;
    });
    ASSERT_NE(font, calls.end());
    calls.erase(font);
    EXPECT_TRUE(calls == plain.log) << "the media calls differ";
  }
}

TEST(ReplayWindow, KeysThenTheEndGiveThePlainReplaysStatsAndTrace) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << RoundReplay(false);
  const Watched plain = Watch(dir, "plain", {}, 0, {"--record", dir.File("rec.txt")});
  // Pause at 100, 5 s on twice, a frame on and back, back to the start,
  // play at x8 then x1/4 a while, 5 s back, to the end; closed after.
  const std::map<int, int> presses = {{100, kSpace}, {102, kRight}, {104, kRight}, {106, kPeriod},
                                      {108, kComma}, {110, kHome},  {112, kSpace}, {114, kUp},
                                      {116, kUp},    {118, kUp},    {400, kDown},  {402, kDown},
                                      {404, kDown},  {406, kDown},  {500, kLeft},  {502, kEnd}};
  const Watched watched = Watch(dir, "keys", presses, 800);
  EXPECT_EQ(watched.status, 0);
  EXPECT_EQ(watched.stats, plain.stats);
  EXPECT_EQ(watched.trace, plain.trace);
}

// The music follows the viewing: it stops when the viewing falls silent
// (paused, x2, a seek under way) and, heard again, the music playing at
// that frame starts from where it has come to: on after a pause from where
// it stood, after a seek 5 s further on.
TEST(ReplayWindow, TheMusicStopsWhenSilentAndGoesOnFromItsPlaceWhenHeard) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << RoundReplay(false);
  // In the round, its music playing since about frame 360.
  const std::map<int, int> presses = {
      {400, kSpace}, {430, kSpace}, {460, kUp}, {490, kDown}, {520, kRight}};
  const Watched watched = Watch(dir, "music", presses, 600);
  EXPECT_EQ(watched.status, 0);
  // The music's handles, and what the viewer asked of them in order.
  std::vector<int> music;
  for (const std::string& call : watched.log) {
    int handle = 0;
    if (call.rfind("sound ", 0) == 0 && call.find(".ogg") != std::string::npos &&
        (call.find("tomato") != std::string::npos || call.find("tarako") != std::string::npos) &&
        std::sscanf(call.c_str() + call.find("-> "), "-> %d", &handle) == 1) {
      music.push_back(handle);
    }
  }
  ASSERT_EQ(music.size(), 2u);
  std::vector<int> from;   // the milliseconds of each play from a moment
  int stopsBefore = 0;     // stops of the music since it last started
  std::vector<int> stops;  // per play from a moment
  for (const std::string& call : watched.log) {
    int handle = 0, mode = 0, ms = 0;
    if (std::sscanf(call.c_str(), "stop %d", &handle) == 1 &&
        std::count(music.begin(), music.end(), handle) > 0) {
      ++stopsBefore;
    } else if (std::sscanf(call.c_str(), "play %d %d from %d", &handle, &mode, &ms) == 3) {
      EXPECT_EQ(std::count(music.begin(), music.end(), handle), 1) << call;
      EXPECT_EQ(mode, static_cast<int>(PlayMode::Loop)) << call;
      from.push_back(ms);
      stops.push_back(stopsBefore);
      stopsBefore = 0;
    } else if (std::sscanf(call.c_str(), "play %d %d", &handle, &mode) == 2 &&
               std::count(music.begin(), music.end(), handle) > 0) {
      stopsBefore = 0;  // the game's own start of a music
    }
  }
  // Played again after the pause, after x2 back to x1, and after the seek;
  // each time after both musics were stopped.
  ASSERT_EQ(from.size(), 3u);
  EXPECT_EQ(stops, (std::vector<int>{2, 2, 2}));
  // Paused, the place stands: on from about where the pause was; at x2 the
  // frames went on twice as fast; the seek adds 5 s.
  EXPECT_GT(from[0], 0);
  EXPECT_GT(from[1], from[0] + 30 * 2 * 1000 / 60 - 100);
  EXPECT_NEAR(from[2], from[1] + 30 * 1000 / 60 + 5000, 100);
}

TEST(ReplayWindow, ACheckThatDiffersEndsTheViewingWithStatus3) {
  testing::ScratchDir dir;
  std::ofstream(dir.File("run.txt")) << RoundReplay(true);
  for (const bool seek : {false, true}) {
    SCOPED_TRACE(seek ? "sought to the end" : "played");
    std::map<int, int> presses;
    if (seek) presses = {{10, kSpace}, {12, kEnd}};
    const Watched watched = Watch(dir, seek ? "sought" : "played", presses, 0);
    EXPECT_EQ(watched.status, 3);
  }
}

}  // namespace
}  // namespace hb
