// The full-screen 640×480 pictures behind the menus and between rounds.
#pragma once

#include "canvas.h"

namespace assetgen {

Canvas TitleBackground();  // graph/hittomato.png
// graph/configtomato.png, also the loading picture; needs the game's font.
bool OptionsBackground(Canvas& c);
Canvas ResultBackground();  // graph/result.png
// graph/tomatreadme.png; needs the game's font, so it can fail.
bool HowToPage(Canvas& page);

}  // namespace assetgen
