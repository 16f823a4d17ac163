// The title screen: the game's name over its picture and the three-row menu
// that starts a round, opens the options or quits.
#pragma once

#include "game/fixed_text.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// The title scene's part of a frame before its picture: the menu, and the
// title music.
void UpdateTitleScene(Simulation& sim, Services& io);
// What A does on the title menu's highlighted row.
void ConfirmTitleMenu(Simulation& sim, Services& io);
void DrawTitleScreen(const Simulation& sim, Media& media, const Assets& assets);
// The texts DrawTitleScreen draws, in each of their colors.
void ListTitleScreenTexts(const Simulation& sim, const Assets& assets, FixedTexts& texts);

}  // namespace hb
