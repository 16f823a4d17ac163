// The results screen.
#pragma once

#include "app/game.h"

namespace hb {

void RunResultsScene(Game& game);

}  // namespace hb
