// The head-up display of the play scene: the panel with combo, time, score
// and hit rate, and the start caption, countdown and end caption.
#pragma once

#include "game/fixed_text.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// 120 - roundFrame / 60: the whole seconds left on the round's clock.
std::int32_t SecondsLeft(std::int32_t roundFrame);

void DrawHud(const Simulation& sim, Media& media, const Assets& assets);
// The texts DrawHud draws.
void ListHudTexts(const Assets& assets, FixedTexts& texts);

}  // namespace hb
