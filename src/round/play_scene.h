// The body of the play scene and the round's reset.
#pragma once

#include "app/game.h"

namespace hb {

SceneId RunPlayScene(Game& game);
// Puts every record and counter of the round back to its start value.
void ResetRound(PlayState& play, Random& random);
// Puts the potato and tomato pictures into every slot (once, at start-up).
void AssignSlotImages(PlayState& play, const Assets& assets);

}  // namespace hb
