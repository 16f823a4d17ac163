// The body of the play scene, in the three parts of its frame: the update,
// the picture, and the round clock that moves on after the picture. Also
// the round's reset.
#pragma once

#include "game/fixed_text.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// The round's update when it runs, the intro's sounds, the flash before the
// results, and the tomato animation.
void UpdatePlayScene(Simulation& sim, Services& io);
// The play field, the HUD and the pause caption.
void DrawPlayScene(const Simulation& sim, Media& media, const Assets& assets);
// The texts DrawPlayScene draws, in every color.
void ListPlaySceneTexts(const Assets& assets, FixedTexts& texts);
// The round clock moves on after the picture; returns the scene that runs
// next frame.
SceneId FinishPlayScene(Simulation& sim);

// Puts every record and counter of the round back to its start value.
void ResetRound(PlayState& play, Random& random);

}  // namespace hb
