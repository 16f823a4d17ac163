// The verifier process: kept for many runs, a child of its own for each,
// and started again when it is gone.
#include "server/verifier.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include "support/recorded_session.h"
#include "server/server_fixture.h"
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
