// The options screen: the sound-effect and music volumes and the hit-sound
// set, heard at once and kept in the settings file when the screen is left.
#pragma once

#include "game/fixed_text.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// The options scene's part of a frame before its picture.
void UpdateOptionsScene(Simulation& sim, Services& io);
// The screen's input: cursor, hit-sound set, volume steps, leaving with B.
void UpdateOptions(Simulation& sim, Services& io);
// The background, the menu panel and the three values beside its labels.
void DrawOptionsScreen(const Simulation& sim, Media& media, const Assets& assets);
// The texts DrawOptionsScreen draws.
void ListOptionsScreenTexts(const Simulation& sim, const Assets& assets, FixedTexts& texts);

}  // namespace hb
