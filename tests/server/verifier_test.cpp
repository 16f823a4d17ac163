// The verifier process: kept for many runs, a judge (a child of its own)
// for many runs, each with limits of its own, and both started again when
// gone.
#include "server/verifier.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "server/server_fixture.h"
#include "support/recorded_session.h"
#include "support/scratch_dir.h"

namespace hb::server {
namespace {

Submission PlayedRun(const testing::RecordedSession& session, std::uint32_t seed) {
  Submission run;
  run.replay = session.text;
  run.round = 1;
  run.claimedScore = session.scores.at(0);
  run.ticketSeed = seed;
  run.receivedMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  return run;
}

// The verifier's judge: its one child, or -1 while it has none.
pid_t JudgeOf(pid_t verifier) {
  const std::string path =
      "/proc/" + std::to_string(verifier) + "/task/" + std::to_string(verifier) + "/children";
  pid_t judge = -1;
  std::ifstream(path) >> judge;
  return judge;
}

// Waits up to two seconds for the verifier's judge to be there.
pid_t AwaitJudge(pid_t verifier) {
  for (int i = 0; i < 2000; ++i) {
    const pid_t judge = JudgeOf(verifier);
    if (judge > 0) return judge;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// Kills the judge `judge`, never anything else (kill(-1) would end every
// process of the user's).
bool KillJudge(pid_t judge) {
  if (judge <= 1) {
    ADD_FAILURE() << "no judge to kill: " << judge;
    return false;
  }
  return kill(judge, SIGKILL) == 0;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

VerifierOptions Options() {
  VerifierOptions options;
  options.program = ServerProgram();
  return options;
}

TEST(Verifier, OneProcessJudgesRunAfterRunAndIsStartedAgainWhenGone) {
  const testing::RecordedSession session = testing::RecordSession(31, 1);
  const Submission good = PlayedRun(session, 31);
  Submission forged = good;
  forged.claimedScore += 10;
  Submission garbage = good;
  garbage.replay = "no replay at all";
  Verifier verifier(Options());
  const struct {
    const char* name;
    const Submission& run;
    const char* reason;  // "" when verified
  } cases[] = {
      {"played", good, ""},
      {"another score", forged, "score"},
      {"garbage", garbage, "replay"},
      {"played again", good, ""},
  };
  pid_t first = -1;
  for (const auto& c : cases) {
    const Verdict verdict = verifier.Judge(c.run);
    EXPECT_EQ(verdict.reason, c.reason) << c.name << ": " << verdict.detail;
    EXPECT_EQ(verdict.verified, *c.reason == '\0') << c.name;
    if (first < 0) first = verifier.pid();
    EXPECT_EQ(verifier.pid(), first) << c.name << ": the verifier was started again";
  }

  // Killed between runs: the next run finds it gone and starts another.
  ASSERT_EQ(kill(first, SIGKILL), 0);
  usleep(50 * 1000);
  const Verdict after = verifier.Judge(good);
  EXPECT_TRUE(after.verified) << after.reason << ": " << after.detail;
  EXPECT_NE(verifier.pid(), first);
}

TEST(Verifier, AChildPastItsWallTimeFaultsItsRunAndTheVerifierStays) {
  const testing::RecordedSession session = testing::RecordSession(32, 1);
  VerifierOptions options = Options();
  options.wallSeconds = 0.001;
  Verifier verifier(options);
  for (int i = 0; i < 2; ++i) {
    const Verdict verdict = verifier.Judge(PlayedRun(session, 32));
    EXPECT_EQ(verdict.reason, "verifier fault") << i;
    EXPECT_EQ(verdict.detail, "the verifier took longer than its time") << i;
    EXPECT_FALSE(verdict.ourFault) << i << ": the run's own child took too long";
    ASSERT_GT(verifier.pid(), 0);
    EXPECT_EQ(kill(verifier.pid(), 0), 0) << i;
  }
}

TEST(Verifier, OneJudgeTakesRunAfterRunEachWithACpuTimeOfItsOwn) {
  const testing::RecordedSession session = testing::RecordSession(35, 1);
  const Submission run = PlayedRun(session, 35);
  const double before = CpuSeconds();
  ASSERT_TRUE(JudgeRun(run, Policy{}).verified);
  // Three runs' time for each: eight in one judge take more than that
  // together, not each.
  VerifierOptions options = Options();
  options.cpuSeconds = std::max(0.05, 3 * (CpuSeconds() - before));
  Verifier verifier(options);
  pid_t judge = -1;
  for (int i = 0; i < 8; ++i) {
    const Verdict verdict = verifier.Judge(run);
    EXPECT_TRUE(verdict.verified) << i << ": " << verdict.reason << ": " << verdict.detail;
    if (judge < 0) judge = JudgeOf(verifier.pid());
    EXPECT_GT(judge, 0);
    EXPECT_EQ(JudgeOf(verifier.pid()), judge) << i << ": another judge";
  }
  // Past its time, each run alone.
  options.cpuSeconds = 1e-4;
  Verifier strict(options);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(strict.Judge(run).reason, "cpu cap") << i;
}

TEST(Verifier, AJudgeThatFailsAfterOtherRunsHasTheRunJudgedAgainInAFreshOne) {
  const testing::RecordedSession session = testing::RecordSession(36, 1);
  const Submission run = PlayedRun(session, 36);
  Submission forged = run;
  forged.claimedScore += 1;
  Verifier verifier(Options());
  ASSERT_TRUE(verifier.Judge(run).verified);
  pid_t judge = JudgeOf(verifier.pid());
  ASSERT_GT(judge, 0);
  // Killed while it has the run (or just before): the run is judged again.
  for (const Submission* again : {&run, static_cast<const Submission*>(&forged)}) {
    bool killed = false;
    const Verdict verdict = verifier.Judge(*again, [&] {
      if (!killed) killed = KillJudge(judge);
    });
    EXPECT_TRUE(killed);
    EXPECT_EQ(verdict.verified, again == &run) << verdict.reason << ": " << verdict.detail;
    EXPECT_EQ(verdict.reason, again == &run ? "" : "score") << verdict.detail;
    EXPECT_FALSE(verdict.ourFault);
    // The next run has a fresh judge too (should the kill have come only
    // after the answer, on a loaded machine, that run is the one that
    // finds the judge gone).
    ASSERT_TRUE(verifier.Judge(run).verified);
    const pid_t fresh = JudgeOf(verifier.pid());
    ASSERT_GT(fresh, 0);
    EXPECT_NE(fresh, judge);
    judge = fresh;
  }
  // Killed between runs: the next run finds it gone and gets a fresh one.
  ASSERT_TRUE(KillJudge(judge));
  usleep(50 * 1000);
  EXPECT_TRUE(verifier.Judge(run).verified);

  // A judge that fails on its first run faults that run: it is the run's.
  Verifier fresh(Options());
  bool killed = false;
  const Verdict first = fresh.Judge(run, [&] {
    if (killed) return;
    const pid_t newJudge = AwaitJudge(fresh.pid());
    if (newJudge > 0) killed = KillJudge(newJudge);
  });
  ASSERT_TRUE(killed);
  EXPECT_EQ(first.reason, "verifier fault");
  EXPECT_EQ(first.detail, "the verifier died: Killed");
  EXPECT_FALSE(first.ourFault);
  EXPECT_TRUE(fresh.Judge(run).verified) << "the next run gets a fresh judge";
}

TEST(Verifier, AVerifierThatCannotStartOrBreaksOffIsOurFaultNotTheRuns) {
  const testing::RecordedSession session = testing::RecordSession(33, 1);
  testing::ScratchDir scratch;
  auto script = [&](const char* name, const std::string& body) {
    const std::string path = scratch.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    EXPECT_EQ(chmod(path.c_str(), 0700), 0);
    return path;
  };
  const struct {
    std::string program;
    const char* detail;
  } cases[] = {
      {"/nonexistent/verifier", "the verifier could not start: No such file or directory"},
      {"/bin/true", "the verifier ended without an answer"},
      {script("crash.sh", "kill -SEGV $$\n"), "the verifier died: Segmentation fault"},
      {script("status.sh", "head -c 64 >/dev/null\nexit 3\n"), "the verifier failed with status 3"},
      // An answer of five bytes that is no verdict.
      {script("garbage.sh",
              "head -c 64 >/dev/null\nprintf '\\005\\000\\000\\000hello'\nexec sleep 5\n"),
       "the verifier's answer is not JSON"},
      {script("fields.sh",
              "head -c 64 >/dev/null\nprintf '\\002\\000\\000\\000{}'\nexec sleep 5\n"),
       "the verifier's answer lacks a field"},
  };
  for (const auto& c : cases) {
    VerifierOptions options = Options();
    options.program = c.program;
    const Verdict verdict = VerifyInChild(PlayedRun(session, 33), options);
    EXPECT_EQ(verdict.reason, "verifier fault") << c.program;
    EXPECT_EQ(verdict.detail, c.detail) << c.program;
    EXPECT_TRUE(verdict.ourFault) << c.program;
    EXPECT_FALSE(verdict.verified) << c.program;
  }
}

TEST(Verifier, AVerifierKilledWhileItJudgesIsOurFaultAndTheNextRunGetsAFreshOne) {
  const testing::RecordedSession session = testing::RecordSession(34, 1);
  const Submission run = PlayedRun(session, 34);
  Verifier verifier(Options());
  ASSERT_TRUE(verifier.Judge(run).verified);
  const pid_t first = verifier.pid();
  // The heartbeat comes while the verifier has the run.
  int beats = 0;
  const Verdict killed = verifier.Judge(run, [&] {
    if (beats++ == 0) kill(first, SIGKILL);
  });
  EXPECT_GE(beats, 1);
  EXPECT_TRUE(killed.ourFault);
  EXPECT_EQ(killed.detail, "the verifier died: Killed");
  EXPECT_EQ(verifier.pid(), -1);
  const Verdict again = verifier.Judge(run);
  EXPECT_TRUE(again.verified) << again.reason << ": " << again.detail;
  EXPECT_FALSE(again.ourFault);
  EXPECT_NE(verifier.pid(), first);
}

}  // namespace
}  // namespace hb::server
