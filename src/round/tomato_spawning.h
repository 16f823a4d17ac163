// The tomato timetable: one tomato due every 70 updates, each due time
// shifted by a random jitter, until update 7231 of the round.
#pragma once

#include "game/random.h"
#include "game/round_state.h"

namespace hb {

inline constexpr std::int32_t kSpawnPeriod = 70;

// Starts the next tomato in this slot if one is due and the slot is free:
// a random column, then a random fall speed, then the next tomato's jitter.
// True when a tomato started.
bool TrySpawnTomato(Tomato& tomato, RoundState& round, Random& random);

}  // namespace hb
