// The picture of the play scene: field, grass, rail, tomatoes, potatoes,
// cannon, popups, the border mask and the HUD. Drawing changes nothing.
#pragma once

#include "game/fixed_text.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// Draws the whole play picture.
void DrawPlayField(const Simulation& sim, Media& media, const Assets& assets);
// The texts DrawPlayField draws (the popups' and the HUD's), in every color.
void ListPlayFieldTexts(const Assets& assets, FixedTexts& texts);

// The floating points of one hit (and its chain, from 3 on), drawn at the
// popup's position as screen coordinates.
void DrawScorePopup(Media& media, const ScorePopup& popup, int font);

// The dark-blue frame round the play field.
void DrawBorderMask(Media& media, const PlayField& field);

}  // namespace hb
