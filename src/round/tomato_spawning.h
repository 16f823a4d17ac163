// The tomato timetable: one tomato due every 70 updates, each due time
// shifted by a random jitter, until update 7231 of the round.
#pragma once

#include "game/random.h"
#include "game/round_state.h"

namespace hb {

inline constexpr std::int32_t kSpawnPeriod = 70;
// A tomato starts in a column from 460 to 560, falls 3 to 5 pixels an
// update, and is worth 10 points until it is hit.
inline constexpr std::int32_t kSpawnColumnLeft = 460;
inline constexpr std::int32_t kSpawnColumnSpan = 100;
inline constexpr std::int32_t kFallSpeedMin = 3;
inline constexpr std::int32_t kFallSpeedSpan = 2;
inline constexpr std::int32_t kTomatoStartPoints = 10;
// Each due time moves by up to this many updates either way.
inline constexpr std::int32_t kSpawnJitterMax = 40;

// The next tomato's jitter, from -40 to 40; one random number.
std::int32_t DrawSpawnJitter(Random& random);

// True when the next tomato is due at this update of the round.
bool TomatoDue(const RoundState& round);

// Starts the next tomato in this slot if one is due and the slot is free:
// a random column, then a random fall speed, then the next tomato's jitter.
// True when a tomato started.
bool TrySpawnTomato(Tomato& tomato, RoundState& round, Random& random);

}  // namespace hb
