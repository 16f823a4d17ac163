// Racing a verified run: the run a raced ticket is for, found and checked
// on the server's side. A ticket for a race plays the raced run's seed, so
// that the game can run its replay beside the player's round.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/request_bodies.h"
#include "server/storage.h"

namespace hb::server {

struct RacedRun {
  RunRow run;  // verified, of the current rules, with its rank
  std::string replay;
  std::uint32_t seed = 0;
};

// Why a race cannot be run: the status to answer and its one-line error.
struct RaceRefusal {
  int status = 0;
  std::string error;
};

// The run `race` names for `player`: their own best verified run, the
// table's first, or the run of that id, which must be verified by the
// current rules and not hidden. nullopt with `refusal` filled otherwise.
std::optional<RacedRun> FindRacedRun(Storage& storage, std::int64_t player, const RaceChoice& race,
                                     RaceRefusal& refusal);

}  // namespace hb::server
