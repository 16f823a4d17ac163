// The scene switch: what each scene's body does in the three parts of a
// frame, before its picture, the picture, and after it.
#pragma once

#include "game/fixed_text.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// The body's rules and sounds, before the picture.
void UpdateSceneBody(SceneId scene, Simulation& sim, Services& io);
// The body's picture; it changes nothing.
void DrawSceneBody(SceneId scene, const Simulation& sim, Media& media, const Assets& assets);
// Every text the bodies' pictures draw, in every color they draw it in.
void ListSceneTexts(const Simulation& sim, const Assets& assets, FixedTexts& texts);
// What follows the picture, ending with the hand-back of the scene that runs
// next frame.
void FinishSceneBody(SceneId scene, Simulation& sim);

}  // namespace hb
