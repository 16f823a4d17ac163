// Checking a recorded session: the game replayed without pictures, sounds or
// data files (an empty table and the default settings) up to the end of one
// of its rounds, as a server does before it believes a submitted score.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/simulation.h"
#include "replay/play_stats.h"

namespace hb {

// Notices the frame at which a round ends: the frame whose rules closed the
// round (its final score is then set and the results are on their way).
struct RoundEndWatch {
  bool ending = false;
};

// True once for each round, after the frame that ended it.
bool RoundJustEnded(RoundEndWatch& watch, const Simulation& sim);

enum class SessionFault {
  None,
  Replay,     // the text is no replay
  Version,    // another replay or rules version
  Checksum,   // the run leaves a recorded checksum
  Truncated,  // the round never ends inside the replay
  FrameCap,   // the replay runs longer than allowed
  CpuCap,     // the check ran out of its time
};

// The reason code of a fault, as the server reports it.
const char* SessionFaultName(SessionFault fault);

struct SessionCheck {
  SessionFault fault = SessionFault::None;
  std::string detail;  // one line on what went wrong
  std::uint32_t seed = 0;
  std::int32_t rules = 0;
  std::int32_t roundEndFrame = -1;  // the frame that ended the round
  std::int32_t score = 0;
  std::int32_t maxCombo = 0;
  std::int32_t hitRate = 0;
  std::int32_t hitCount = 0;
  std::int32_t shotCount = 0;
  PlayStats play;  // how the round was played (its play scene's frames)
};

struct SessionLimits {
  std::int32_t frameCap = 60 * 60 * 60;  // an hour of play
  // Asked every few hundred frames; true stops the check with CpuCap.
  std::function<bool()> outOfTime;
};

// Replays `text` (a version 3 replay of the current rules) from frame 0 to its
// end, checking every checksum, and reports round `round` (1 for the first
// round of the session). A fault is reported in `fault` and `detail`.
SessionCheck CheckSession(const std::string& text, std::int32_t round, const SessionLimits& limits);

}  // namespace hb
