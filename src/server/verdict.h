// The verdict on a submitted run: the game replays it, and the run is
// believed only if the replay, the ticket and the server's clock all agree
// with what the player claims. A pure function of its inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "replay/play_stats.h"
#include "replay/session_check.h"

namespace hb::server {

// The largest replay a run may carry.
inline constexpr std::size_t kMaxReplayBytes = 1024 * 1024;

struct Submission {
  std::string replay;
  std::int32_t round = 0;         // 1 for the first round after the ticket
  std::int64_t claimedScore = 0;  // as the client sent it
  std::uint32_t ticketSeed = 0;
  std::int64_t issuedMs = 0;    // the server's clock when the ticket was issued
  std::int64_t receivedMs = 0;  // the server's clock when the run came in
  // The day of a daily challenge's ticket: the run must arrive by that day's
  // end plus one round's slack (DailyDeadlineMs, daily.h).
  std::optional<std::int64_t> dailyDay;
};

// How much later than its own play a run may arrive after its ticket: the
// play plus a share of it plus a constant. Within the strict bound a run is
// believed as it is; up to the loose one (never less than the strict) it is
// verified and flagged late_arrival; past it, rejected as too slow.
struct ArrivalBounds {
  std::int64_t slackMs = 10000;
  std::int32_t slackPercent = 2;
  std::int64_t lateMs = 30000;
  std::int32_t latePercent = 25;
};

// The strict and the loose bound for a play of `playMs`.
std::int64_t StrictArrivalMs(const ArrivalBounds& bounds, std::int64_t playMs);
std::int64_t LooseArrivalMs(const ArrivalBounds& bounds, std::int64_t playMs);

struct Policy {
  ArrivalBounds arrival;
  std::int64_t earlyMs = 2000;  // how much sooner than the play it may arrive
  std::int32_t frameCap = 60 * 60 * 60;
  std::function<bool()> outOfTime;  // the CPU-time cap, asked now and then
};

struct Verdict {
  bool verified = false;
  std::string reason;  // empty when verified; else a reason code
  std::string detail;  // one line for people
  std::int32_t score = 0;
  std::int32_t maxCombo = 0;
  std::int32_t hitRate = 0;
  std::int32_t frames = 0;  // frames up to the end of the round
  std::int32_t rules = 0;
  // How the round was played, and its flags for review, joined by commas
  // (PlayFlags, then late_arrival); "" for none. Flags go with verified runs
  // only.
  PlayStats play;
  std::string flags;
  // Not a verdict on the run but a fault of the server's: its verifier
  // could not be started, died or broke off, or the machine ran out of
  // something. The run is given back and tried again (reason "verifier
  // fault" and `detail` say what happened, for the log).
  bool ourFault = false;
};

// Every reason code a verdict can give, for documentation and tests:
// replay, version, checksum, truncated, frame cap, cpu cap, seed, score,
// too fast, too slow, day over, too large (and, from the worker: verifier fault; from
// the submission: ticket, reused).
Verdict JudgeRun(const Submission& run, const Policy& policy);

}  // namespace hb::server
