// The title screen: the game's name over its picture and the three-row menu
// that starts a round, opens the options or quits.
#pragma once

#include "app/game.h"

namespace hb {

// The body of the title scene, once a frame.
void RunTitleScene(Game& game);
// What A does on the title menu's highlighted row.
void ConfirmTitleMenu(Game& game);
void DrawTitleScreen(Game& game);

}  // namespace hb
