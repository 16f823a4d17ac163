// The game's check of a recorded session: the round's end, its score, and
// every way a recording can fail it.
#include "replay/session_check.h"

#include <gtest/gtest.h>

#include "support/recorded_session.h"

namespace hb {
namespace {

using testing::RecordSession;

// Rounds are numbered from 1 in CheckSession, while scores and ends are indexed from 0, hence the
// round - 1 below. Both rounds are looked up in the same session text.
TEST(SessionCheck, FindsEachRoundsEndAndScore) {
  const testing::RecordedSession session = RecordSession(20261215, 2);
  ASSERT_EQ(session.scores.size(), 2u);
  EXPECT_GT(session.scores[0], 0);
  EXPECT_GT(session.ends[1], session.ends[0]);
  for (int round = 1; round <= 2; ++round) {
    const SessionCheck check = CheckSession(session.text, round, {});
    ASSERT_EQ(check.fault, SessionFault::None) << check.detail;
    EXPECT_EQ(check.seed, 20261215u);
    EXPECT_EQ(check.rules, kRulesVersion);
    EXPECT_EQ(check.score, session.scores[static_cast<std::size_t>(round - 1)]);
    EXPECT_EQ(check.roundEndFrame, session.ends[static_cast<std::size_t>(round - 1)]);
  }
  // The session ends with round 2: there is no round 3.
  EXPECT_EQ(CheckSession(session.text, 3, {}).fault, SessionFault::Truncated);
}

// Changes only the first match. When `from` is absent the text comes back unaltered, so a case
// below whose pattern no longer occurs yields no fault and fails its expectation instead of
// passing unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

TEST(SessionCheck, RefusesEveryKindOfBadRecording) {
  // The cases below rely on what this seed records: Z pressed at frame 412 and a check at frame
  // 4020. Another seed or a changed recorder may need new literals.
  const testing::RecordedSession session = RecordSession(7, 1);
  const std::string& good = session.text;
  // The line of the 10th check, and one input line.
  const std::size_t checkAt = good.find("600 check ");
  // Stops before the newline, so the case that drops the check adds it back to remove the whole
  // line.
  const std::string checkLine = good.substr(checkAt, good.find('\n', checkAt) - checkAt);
  std::string flipped = checkLine;
  // A last digit of 0 becomes 1 and any other becomes 0, so the checksum differs yet still parses,
  // giving a Checksum fault rather than a Replay one.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const struct {
    const char* name;
    std::string text;
    std::int32_t frameCap;
    SessionFault fault;
  } cases[] = {
      {"garbage", "GET / HTTP/1.1\r\n", 1 << 20, SessionFault::Replay},
      {"empty", "", 1 << 20, SessionFault::Replay},
      {"version 2",
       Replace(Replace(good, "hatakebuster-replay 3\n", "hatakebuster-replay 2\n"), "rules 1\n",
               ""),
       1 << 20, SessionFault::Version},
      {"older rules", Replace(good, "rules 1\n", "rules 999\n"), 1 << 20, SessionFault::Version},
      {"altered check", Replace(good, checkLine, flipped), 1 << 20, SessionFault::Checksum},
      {"altered input", Replace(good, "\n412 +z\n", "\n412 +x\n"), 1 << 20, SessionFault::Checksum},
      {"check left out", Replace(good, checkLine + "\n", ""), 1 << 20, SessionFault::Checksum},
      {"truncated", good.substr(0, good.find("4020 check")) + "end 4000\n", 1 << 20,
       SessionFault::Truncated},
      {"over the frame cap", good, 1000, SessionFault::FrameCap},
  };
  for (const auto& c : cases) {
    SessionLimits limits;
    limits.frameCap = c.frameCap;
    const SessionCheck check = CheckSession(c.text, 1, limits);
    EXPECT_EQ(check.fault, c.fault) << c.name << ": " << check.detail;
    EXPECT_FALSE(check.detail.empty()) << c.name;
  }
  // Time is up whenever asked, and the recording is the good one, so only the time limit can
  // refuse it.
  SessionLimits noTime;
  noTime.outOfTime = [] { return true; };
  EXPECT_EQ(CheckSession(good, 1, noTime).fault, SessionFault::CpuCap);
  // The unedited text passes, which ties the faults above to the edits and limits.
  EXPECT_EQ(CheckSession(good, 1, {}).fault, SessionFault::None);
}

}  // namespace
}  // namespace hb
