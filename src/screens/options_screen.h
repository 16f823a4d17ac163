// The options screen.
#pragma once

#include "app/game.h"

namespace hb {

void RunOptionsScene(Game& game);

}  // namespace hb
