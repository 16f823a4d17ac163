#include "server/verdict.h"

namespace hb::server {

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
  verdict.score = check.score;
  verdict.maxCombo = check.maxCombo;
  verdict.hitRate = check.hitRate;
  verdict.frames = check.roundEndFrame + 1;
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
  if (tookMs > playMs + policy.slackMs) {
    return reject("too slow", "arrived " + std::to_string(tookMs) + " ms after its ticket; " +
                                  "the play takes " + std::to_string(playMs) + " ms");
  }
  verdict.verified = true;
  return verdict;
}

}  // namespace hb::server
