// One update of a running round, and its steps in the order they run.
#pragma once

#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// End test, cannon, potatoes, tomatoes and popups, hit tests, firing,
// spawning, longest chain.
void UpdateRound(Simulation& sim, Services& io);

// The rule of one slot in one update, as written: a potato flies on and is
// freed once past the field's right edge (true: it was still flying, a
// miss); a tomato moves and is freed once below the field (a falling one) or
// past its right edge (a splat); a popup rises, slows down and ages.
bool StepShot(Shot& shot, float right);
void StepTomato(Tomato& tomato, float right, float bottom);
inline constexpr std::int32_t kPopupLife = 90;  // updates a popup shows
void StepPopup(ScorePopup& popup);

// The steps below apply the rule to the slots in their window
// (round/idle_slots.h); the idle ones are caught up when they are read.
// Every potato slot flies on; one that leaves the field still flying has
// missed and breaks the chain.
void MoveShots(PlayState& play);
// Every tomato slot, then its popup, moves; tomatoes that drop out or splats
// that leave the field are freed, popups rise, slow down and age.
void MoveTomatoesAndPopups(PlayState& play);
// Every falling tomato against every flying potato.
void TestAllHits(PlayState& play, std::int32_t seSet, Services& io);
// A potato from the lowest free slot, at the cannon; nothing when all are busy.
void FireShot(PlayState& play, Services& io);
// Starts at most one tomato, in the first slot that takes it.
void SpawnTomato(PlayState& play, Random& random);

}  // namespace hb
