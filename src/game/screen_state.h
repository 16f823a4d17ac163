// The menus of the title and options screens and the counters the screens
// keep.
#pragma once

#include <cstdint>

namespace hb {

struct MenuPanel {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t rowCount = 0;
  std::int32_t rowPitch = 0;
  std::int32_t cursor = 0;
  std::int32_t highlightHeight = 0;
  const char* labels[3] = {};
};

// The rows of the two menus, top to bottom.
enum TitleRow : std::int32_t { titleRowStart = 0, titleRowOptions = 1, titleRowQuit = 2 };
enum OptionsRow : std::int32_t { optionsRowSe = 0, optionsRowBgm = 1, optionsRowSeSet = 2 };

struct ScreenState {
  MenuPanel titleMenu{260, 260, 3, 28, 0, 28, {"スタート", "設定", "終了"}};
  MenuPanel optionsMenu{240, 280, 3, 28, 0, 24, {"SE", "BGM", "SE SET"}};
  std::int32_t volumeHoldCounter = 0;
  std::int32_t resultsFrame = 0;
};

}  // namespace hb
