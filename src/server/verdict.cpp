/*
 * Decides whether a submitted run counts, by a chain of checks in which the first failure fixes
 * the reason. JudgeRun has CheckSession work through the replay, compares the seed and score found
 * there with the ticket and the claim, then weighs the arrival time against the play's own length.
 * Past the loose bound a run is rejected, past the strict one only flagged.
 */
#include "server/verdict.h"

#include <algorithm>

#include "server/daily.h"

namespace hb::server {

std::int64_t StrictArrivalMs(const ArrivalBounds& bounds, std::int64_t playMs) {
  // With the default bounds a play of 60000 ms gets 60000 + 1200 + 10000 = 71200 ms; the division
  // drops fractions.
  return playMs + playMs * bounds.slackPercent / 100 + bounds.slackMs;
}

std::int64_t LooseArrivalMs(const ArrivalBounds& bounds, std::int64_t playMs) {
  // By default 60000 ms gives 60000 + 15000 + 30000 = 105000; the maximum keeps small late
  // settings from undercutting the strict bound.
  return std::max(StrictArrivalMs(bounds, playMs),
                  playMs + playMs * bounds.latePercent / 100 + bounds.lateMs);
}

Verdict JudgeRun(const Submission& run, const Policy& policy) {
  Verdict verdict;
  auto reject = [&](const char* reason, std::string detail) {
    verdict.verified = false;
    verdict.reason = reason;
    verdict.detail = std::move(detail);
    return verdict;
  };
  if (run.replay.size() > kMaxReplayBytes) {
    return reject("too large", "the replay is larger than 1 MB");
  }
  SessionLimits limits;
  limits.frameCap = policy.frameCap;
  limits.outOfTime = policy.outOfTime;
  const SessionCheck check = CheckSession(run.replay, run.round, limits);
  verdict.rules = check.rules;
  if (check.fault != SessionFault::None) {
    return reject(SessionFaultName(check.fault), check.detail);
  }
  // Filled in before the checks below, so a rejection from here on still carries the run's
  // figures.
  verdict.score = check.score;
  verdict.maxCombo = check.maxCombo;
  verdict.hitRate = check.hitRate;
  verdict.frames = check.roundEndFrame + 1;
  verdict.play = check.play;
  if (check.seed != run.ticketSeed) {
    return reject("seed", "the replay's seed is not the ticket's");
  }
  if (check.score != run.claimedScore) {
    return reject("score", "the round ends with " + std::to_string(check.score) + ", not " +
                               std::to_string(run.claimedScore));
  }
  // The play itself took frames / 60 seconds of real time.
  const std::int64_t playMs = static_cast<std::int64_t>(verdict.frames) * 1000 / 60;
  const std::int64_t tookMs = run.receivedMs - run.issuedMs;
  if (tookMs < playMs - policy.earlyMs) {
    return reject("too fast", "arrived " + std::to_string(tookMs) + " ms after its ticket; " +
                                  "the play alone takes " + std::to_string(playMs) + " ms");
  }
  const std::int64_t looseMs = LooseArrivalMs(policy.arrival, playMs);
  if (tookMs > looseMs) {
    return reject("too slow", "arrived " + std::to_string(tookMs) + " ms after its ticket; " +
                                  "the play takes " + std::to_string(playMs) + " ms, and " +
                                  std::to_string(looseMs) + " ms at most are allowed");
  }
  // Goes by when the run came in, not when it is judged, so a wait in the queue costs a daily run
  // nothing.
  if (run.dailyDay && run.receivedMs > DailyDeadlineMs(policy.arrival, *run.dailyDay)) {
    return reject("day over", "a run of the daily challenge of " + DayText(*run.dailyDay) +
                                  " arrived " +
                                  std::to_string(run.receivedMs - DayEndMs(*run.dailyDay)) +
                                  " ms after the day's end; " +
                                  std::to_string(DailyDeadlineMs(policy.arrival, *run.dailyDay) -
                                                 DayEndMs(*run.dailyDay)) +
                                  " ms at most are allowed");
  }
  verdict.verified = true;
  verdict.flags = PlayFlags(check.play);
  // By default a 60000 ms play that arrives after 80000 ms is verified but flagged; the comma is
  // added only behind earlier flags.
  if (tookMs > StrictArrivalMs(policy.arrival, playMs)) {
    verdict.flags += verdict.flags.empty() ? "late_arrival" : ",late_arrival";
  }
  return verdict;
}

}  // namespace hb::server
