// One update of a running round, and its steps in the order they run.
#pragma once

#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// End test, cannon, potatoes, tomatoes and popups, hit tests, firing,
// spawning, longest chain.
void UpdateRound(Simulation& sim, Services& io);

// Every potato slot flies on; one that leaves the field still flying has
// missed and breaks the chain.
void MoveShots(PlayState& play);
// Every tomato slot, then its popup, moves; tomatoes that drop out or splats
// that leave the field are freed, popups rise, slow down and age.
inline constexpr std::int32_t kPopupLife = 90;  // updates a popup shows
void MoveTomatoesAndPopups(PlayState& play);
// Every falling tomato against every flying potato.
void TestAllHits(PlayState& play, std::int32_t seSet, Services& io);
// A potato from the lowest free slot, at the cannon; nothing when all are busy.
void FireShot(PlayState& play, Services& io);
// Starts at most one tomato, in the first slot that takes it.
void SpawnTomato(PlayState& play, Random& random);

}  // namespace hb
