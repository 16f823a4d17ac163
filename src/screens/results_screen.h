// The results screen: the round's figures revealed one by one, the rank
// title, the high-score table with the new entry blinking, and Start to go
// back to the title.
#pragma once

#include "app/game.h"
#include "screens/rank_titles.h"

namespace hb {

// The body of the results scene, once a frame: the reveal bangs, Start, and
// the drawing.
void RunResultsScene(Game& game);
void DrawResults(Game& game);

}  // namespace hb
