// The options screen: the sound-effect and music volumes and the hit-sound
// set, heard at once and kept in the settings file when the screen is left.
#pragma once

#include "app/game.h"

namespace hb {

// The body of the options scene, once a frame.
void RunOptionsScene(Game& game);
// The screen's input: cursor, hit-sound set, volume steps, leaving with B.
void UpdateOptions(Game& game);
// The menu panel and the three values beside its labels.
void DrawOptions(Game& game);

}  // namespace hb
