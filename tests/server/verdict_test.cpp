// The verdict on a run as a pure function: the server's clock against the
// play's own length, at the edges of what is believed.
#include "server/verdict.h"

#include <gtest/gtest.h>

#include "support/recorded_session.h"

namespace hb::server {
namespace {

TEST(Verdict, TheServersClockMustAgreeWithThePlay) {
  const testing::RecordedSession session = testing::RecordSession(99, 1);
  const std::int64_t playMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  const struct {
    std::int64_t tookMs;
    const char* reason;  // "" when verified
  } cases[] = {
      {0, "too fast"},      {playMs - 2001, "too fast"},  {playMs - 2000, ""},       {playMs, ""},
      {playMs + 30000, ""}, {playMs + 30001, "too slow"}, {playMs * 10, "too slow"},
  };
  for (const auto& c : cases) {
    Submission run;
    run.replay = session.text;
    run.round = 1;
    run.claimedScore = session.scores[0];
    run.ticketSeed = 99;
    run.issuedMs = 1'000'000;
    run.receivedMs = run.issuedMs + c.tookMs;
    const Verdict verdict = JudgeRun(run, {});
    EXPECT_EQ(verdict.reason, c.reason) << c.tookMs << " ms: " << verdict.detail;
    EXPECT_EQ(verdict.verified, *c.reason == '\0') << c.tookMs;
    EXPECT_EQ(verdict.score, session.scores[0]);
    EXPECT_EQ(verdict.frames, session.ends[0] + 1);
  }
}

TEST(Verdict, ASeedOrScoreOtherThanTheTicketsIsRejected) {
  const testing::RecordedSession session = testing::RecordSession(5, 1);
  Submission run;
  run.replay = session.text;
  run.round = 1;
  run.claimedScore = session.scores[0];
  run.receivedMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  run.ticketSeed = 6;
  EXPECT_EQ(JudgeRun(run, {}).reason, "seed");
  run.ticketSeed = 5;
  run.claimedScore += 1;
  EXPECT_EQ(JudgeRun(run, {}).reason, "score");
  run.claimedScore -= 1;
  EXPECT_TRUE(JudgeRun(run, {}).verified);
  run.replay += std::string(kMaxReplayBytes, '#');
  EXPECT_EQ(JudgeRun(run, {}).reason, "too large");
}

}  // namespace
}  // namespace hb::server
