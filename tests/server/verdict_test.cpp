// The verdict on a run as a pure function: the server's clock against the
// play's own length, at the edges of what is believed.
#include "server/verdict.h"

#include <gtest/gtest.h>

#include "support/play_bots.h"
#include "support/recorded_session.h"

namespace hb::server {
namespace {

TEST(Verdict, TheServersClockMustAgreeWithThePlay) {
  const testing::RecordedSession session = testing::RecordSession(99, 1);
  // ends[0] + 1 is the number of frames played (see verdict.frames below), and at 60 frames a
  // second the division drops any part of a millisecond: 100 frames give 1666 ms.
  const std::int64_t playMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  // The defaults: strict at 2 % + 10 s, loose at 25 % + 30 s.
  const std::int64_t strictMs = playMs + playMs * 2 / 100 + 10000;
  const std::int64_t looseMs = playMs + playMs * 25 / 100 + 30000;
  // Each edge is tried on both sides, and the edge itself still passes. A play of 60000 ms is too
  // fast below 58000, on time up to 71200, verified but flagged late up to 105000, and too slow
  // from 105001.
  const struct {
    std::int64_t tookMs;
    const char* reason;  // "" when verified
    bool late;           // flagged late_arrival
  } cases[] = {
      {0, "too fast", false},
      {playMs - 2001, "too fast", false},
      {playMs - 2000, "", false},
      {playMs, "", false},
      {strictMs, "", false},
      {strictMs + 1, "", true},
      {playMs + 30000, "", true},
      {looseMs, "", true},
      {looseMs + 1, "too slow", false},
      {playMs * 10, "too slow", false},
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
    // Score and frame count are expected in every case, so a run turned down for its timing still
    // carries what its replay gave.
    EXPECT_EQ(verdict.score, session.scores[0]);
    EXPECT_EQ(verdict.frames, session.ends[0] + 1);
    // The scripted player taps for one frame at a time.
    EXPECT_EQ(verdict.flags,
              verdict.verified ? (c.late ? "short_holds,late_arrival" : "short_holds") : "")
        << c.tookMs;
  }
}

TEST(Verdict, TheBoundsGrowWithThePlay) {
  const ArrivalBounds bounds;
  // The percentage is taken of the play and the fixed part added on top: 128000 ms gives 2560 at 2
  // % and 32000 at 25 %. A play of no length leaves the fixed parts alone.
  const struct {
    std::int64_t playMs, strictMs, looseMs;
  } cases[] = {
      {0, 10000, 30000},
      {128000, 128000 + 2560 + 10000, 128000 + 32000 + 30000},
      {3600000, 3600000 + 72000 + 10000, 3600000 + 900000 + 30000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrictArrivalMs(bounds, c.playMs), c.strictMs) << c.playMs;
    EXPECT_EQ(LooseArrivalMs(bounds, c.playMs), c.looseMs) << c.playMs;
  }
  // A loose bound below the strict one is the strict one.
  const ArrivalBounds wide{3600000, 2, 0, 0};
  // With nothing added on the loose side, that bound would be the bare 1000 ms of play, so the two
  // are equal only if the strict bound acts as a floor.
  EXPECT_EQ(LooseArrivalMs(wide, 1000), StrictArrivalMs(wide, 1000));
}

TEST(Verdict, BotsAreVerifiedAndFlaggedPeopleOnlyVerified) {
  const struct {
    const char* name;
    testing::RecordedSession session;
    const char* flags;
  } cases[] = {
      {"perfect timing", testing::RecordPlayer<testing::PerfectBot>(41),
       "short_holds,perfect_timing"},
      {"mashing", testing::RecordPlayer<testing::Masher>(41, 2), "fast_inputs,short_holds"},
      {"a person", testing::RecordPlayer<testing::HumanLike>(41, 41), ""},
  };
  for (const auto& c : cases) {
    Submission run;
    run.replay = c.session.text;
    run.round = 1;
    run.claimedScore = c.session.scores[0];
    run.ticketSeed = 41;
    // The run arrives after exactly its own length, which keeps late_arrival out of the expected
    // flags.
    run.receivedMs = static_cast<std::int64_t>(c.session.ends[0] + 1) * 1000 / 60;
    const Verdict verdict = JudgeRun(run, {});
    EXPECT_TRUE(verdict.verified) << c.name << ": " << verdict.detail;
    EXPECT_EQ(verdict.flags, c.flags) << c.name;
    // 7000 frames are nearly two minutes of play, so neither the flags nor their absence rests on
    // a short sample.
    EXPECT_GT(verdict.play.frames, 7000) << c.name;
  }
}

TEST(Verdict, ASeedOrScoreOtherThanTheTicketsIsRejected) {
  const testing::RecordedSession session = testing::RecordSession(5, 1);
  Submission run;
  run.replay = session.text;
  run.round = 1;
  run.claimedScore = session.scores[0];
  run.receivedMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  // One field is wrong at a time and put back before the next, so each reason has a single cause.
  run.ticketSeed = 6;
  EXPECT_EQ(JudgeRun(run, {}).reason, "seed");
  run.ticketSeed = 5;
  run.claimedScore += 1;
  EXPECT_EQ(JudgeRun(run, {}).reason, "score");
  run.claimedScore -= 1;
  EXPECT_TRUE(JudgeRun(run, {}).verified);
  // The run was verified just before, so only its size has changed; the limit is reported rather
  // than the unreadable tail.
  run.replay += std::string(kMaxReplayBytes, '#');
  EXPECT_EQ(JudgeRun(run, {}).reason, "too large");
}

}  // namespace
}  // namespace hb::server
