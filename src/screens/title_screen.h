// The title screen.
#pragma once

#include "app/game.h"

namespace hb {

void RunTitleScene(Game& game);

}  // namespace hb
