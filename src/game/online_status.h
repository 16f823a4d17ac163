// What the results screen shows of the last round's run online. It is no
// part of the simulation: the online client fills it from the server's
// answers, and the results screen only reads it.
#pragma once

#include <cstdint>

namespace hb {

struct OnlineStatus {
  enum class Kind { None, Sending, Verified, Rejected, Offline };
  Kind kind = Kind::None;
  std::int64_t rank = 0;  // Verified: the place in the table
  char reason[32] = {};   // Rejected: the server's reason code
  // Once judged, where the player and the table stand: the player's best
  // verified score and the table's top score, -1 while not known (not
  // asked yet, no answer, or none in the table).
  std::int64_t best = -1;
  std::int64_t top = -1;
};

}  // namespace hb
