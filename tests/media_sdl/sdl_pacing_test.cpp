// What the frame pacer asks of the system for the thread that paces the
// frames, and the frame log the pacing benchmark reads.
#include "media_sdl/sdl_pacing.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"
#include "system/files.h"

namespace hb::testing {
namespace {

#ifdef __linux__
struct ThreadAfter {
  std::uint64_t slice;
  int policy;
  int nice;
};

// Runs PrepareThreadForPacing on a thread of its own, set up by `setUp`
// first, and reports what the thread was left with.
template <typename SetUp>
ThreadAfter PrepareOnAThread(SetUp setUp) {
  ThreadAfter after{};
  std::thread thread([&] {
    setUp();
    sdl::PrepareThreadForPacing();
    after.slice = sdl::ThreadSliceNs();
    after.policy = sched_getscheduler(0);
    after.nice = getpriority(PRIO_PROCESS, 0);
  });
  thread.join();
  return after;
}

TEST(PacedThread, AsksForShortTurnsAndKeepsItsPolicyAndNiceness) {
  std::uint64_t usual = 0;
  std::thread([&] { usual = sdl::ThreadSliceNs(); }).join();
  if (usual == 0) GTEST_SKIP() << "this kernel keeps no turn length for ordinary threads";

  // A thread as the game starts it, and one started at a lower priority.
  for (const int nice : {0, 5}) {
    const ThreadAfter after = PrepareOnAThread([nice] {
      if (nice != 0) {
        ASSERT_EQ(setpriority(PRIO_PROCESS, 0, nice), 0);
      }
    });
    EXPECT_EQ(after.slice, sdl::kPacedSliceNs) << "nice " << nice;
    EXPECT_EQ(after.policy, SCHED_OTHER) << "nice " << nice;
    EXPECT_EQ(after.nice, nice) << "nice " << nice;
  }
}

TEST(PacedThread, AThreadStartedWithAnotherPolicyIsLeftAsItIs) {
  std::uint64_t before = 0;
  const ThreadAfter after = PrepareOnAThread([&] {
    const sched_param none{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &none), 0);
    before = sdl::ThreadSliceNs();
  });
  EXPECT_EQ(after.policy, SCHED_BATCH);
  EXPECT_EQ(after.slice, before);
}
#endif

std::vector<std::vector<std::string>> ReadLog(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string word; words >> word;) lines.back().push_back(word);
  }
  return lines;
}

TEST(FrameLog, EachLineHasEveryColumnAndTheWakeComesBeforeTheShowing) {
  ScratchDir dir;
  const std::string path = dir.File("frames.txt");
  std::FILE* file = OpenFile(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  sdl::FrameLog log;
  log.Open(file);
  log.Note(0, 0, 0);  // the loading picture: no deadline
  const std::uint64_t deadline = sdl::FramePacer::Now();
  const std::uint64_t woke = deadline + 2'000'000;  // 2 ms after it
  while (sdl::FramePacer::Now() < woke + 1'000'000) {
  }
  log.Note(deadline, woke, 3, deadline - 5'000'000);  // a key taken 5 ms before the deadline
  log.Close();
  ASSERT_EQ(std::fclose(file), 0);

  const auto lines = ReadLog(path);
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<std::string> header = lines[0];
  ASSERT_EQ(header.size(), 9u);
  EXPECT_EQ(header[3], "late_us");
  EXPECT_EQ(header[6], "skipped");
  EXPECT_EQ(header[7], "woke_us");
  EXPECT_EQ(header[8], "input_us");
  for (const auto& line : lines) ASSERT_EQ(line.size(), header.size());

  EXPECT_EQ(lines[1][0], "0");
  EXPECT_EQ(lines[1][3], "0");
  EXPECT_EQ(lines[1][7], "0");
  EXPECT_EQ(lines[2][0], "1");
  EXPECT_EQ(lines[2][6], "3");
  EXPECT_EQ(lines[1][8], "0");               // no key sampled
  EXPECT_EQ(std::stoll(lines[2][7]), 2000);  // woke 2 ms after the deadline
  EXPECT_EQ(std::stoull(lines[2][8]), (deadline - 5'000'000) / 1000);
  EXPECT_GE(std::stoll(lines[2][3]), 3000);  // shown at least 1 ms after that
}

// A window's frames in time, as the frame loop drives them: the loading
// picture, a frame on time, a stall the next present owns up to as skipped
// frames, and the input a frame sampled.
TEST(FrameClock, LogsEachPresentWithItsSkippedFramesAndSampledInput) {
  ScratchDir dir;
  const std::string path = dir.File("frames.txt");
  std::FILE* file = OpenFile(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  sdl::FrameClock clock;
  clock.LogInto(file);
  clock.Shown();  // the loading picture
  EXPECT_EQ(clock.TakeBehind(100), 0);

  clock.WaitForDeadline(true);  // the schedule starts with the first frame
  clock.Shown();
  EXPECT_EQ(clock.TakeBehind(100), 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // over three frames
  clock.WaitForDeadline(true);
  clock.NoteInput();
  clock.InputSampled();
  clock.Shown();
  const int behind = clock.TakeBehind(100);
  EXPECT_GE(behind, 2);
  // The frames run to catch up present nothing and wait for no deadline.
  for (int i = 0; i < behind; ++i) clock.WaitForDeadline(true);
  clock.WaitForDeadline(true);
  clock.Shown();
  clock.Close();
  ASSERT_EQ(std::fclose(file), 0);

  const auto lines = ReadLog(path);
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 9u);
    EXPECT_EQ(lines[i][0], std::to_string(i - 1));
  }
  EXPECT_EQ(lines[1][7], "0");  // the loading picture waited for nothing
  EXPECT_EQ(lines[1][8], "0");
  EXPECT_EQ(lines[2][8], "0");  // no input taken in
  EXPECT_NE(lines[3][8], "0");
  EXPECT_EQ(lines[3][6], "0");
  EXPECT_EQ(lines[4][6], std::to_string(behind));
  EXPECT_EQ(lines[4][8], "0");  // sampled input counts once
}

}  // namespace
}  // namespace hb::testing
