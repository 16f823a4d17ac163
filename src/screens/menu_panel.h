// A vertical text menu with a highlighted row, used by the title and the
// options screens.
#pragma once

#include <cstdint>

namespace hb {

struct Game;

struct MenuPanel {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t rowCount = 0;
  std::int32_t rowPitch = 0;
  std::int32_t cursor = 0;
  std::int32_t highlightHeight = 0;
  const char* labels[3] = {};
};

struct ScreenState {
  MenuPanel titleMenu{260, 260, 3, 28, 0, 28, {"スタート", "設定", "終了"}};
  MenuPanel optionsMenu{240, 280, 3, 28, 0, 24, {"SE", "BGM", "SE SET"}};
  std::int32_t volumeHoldCounter = 0;
  std::int32_t resultsFrame = 0;
};

void MoveMenuCursor(Game& game, MenuPanel& panel);
void DrawMenuPanel(Game& game, const MenuPanel& panel, std::int32_t boxWidth,
                   std::int32_t highlightWidth);

}  // namespace hb
