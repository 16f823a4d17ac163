// One update of a running round, and its steps in the order they run.
#pragma once

#include "app/game.h"

namespace hb {

// End test, cannon, potatoes, tomatoes and popups, hit tests, firing,
// spawning, longest chain.
void UpdateRound(Game& game);

// Every potato slot flies on; one that leaves the field still flying has
// missed and breaks the chain.
void MoveShots(PlayState& play);
// Every tomato slot, then its popup, moves; tomatoes that drop out or splats
// that leave the field are freed, popups rise, slow down and age.
void MoveTomatoesAndPopups(PlayState& play);
// Every falling tomato against every flying potato.
void TestAllHits(Game& game);
// A potato from the lowest free slot, at the cannon; nothing when all are busy.
void FireShot(Game& game);
// Starts at most one tomato, in the first slot that takes it.
void SpawnTomato(Game& game);

}  // namespace hb
