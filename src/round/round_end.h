// The end of a round: once update 7231 is reached and the sky is empty, the
// final score and hit rate are worked out, stored, and the results follow.
#pragma once

#include "game/services.h"
#include "game/simulation.h"

namespace hb {

inline constexpr std::int32_t kChainBonus = 50;

// score + 50 x longest chain + score x hits / shots; 0 without a shot.
// Every step is a 32-bit result that wraps round.
std::int32_t FinalScore(std::int32_t score, std::int32_t hits, std::int32_t shots,
                        std::int32_t longestChain);
// hits x 100 / shots in percent; 0 without a shot.
std::int32_t HitRate(std::int32_t hits, std::int32_t shots);

// The first step of every update of a running round.
void CheckRoundEnd(Simulation& sim, Services& io);

}  // namespace hb
