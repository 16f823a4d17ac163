// A vertical text menu with a highlighted row, used by the title and the
// options screens.
#pragma once

#include <cstdint>

#include "game/fixed_text.h"
#include "game/input_state.h"
#include "game/screen_state.h"
#include "game/services.h"

namespace hb {

// Up and Down move the highlight, wrapping round, with a sound each.
void MoveMenuCursor(MenuPanel& panel, const InputState& input, Services& io);
void DrawMenuPanel(const MenuPanel& panel, std::int32_t boxWidth, std::int32_t highlightWidth,
                   Media& media, const Assets& assets);
// The panel's labels, as DrawMenuPanel draws them.
void ListMenuPanelTexts(const MenuPanel& panel, const Assets& assets, FixedTexts& texts);

}  // namespace hb
