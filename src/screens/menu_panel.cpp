/*
 * Moves the highlight of a vertical menu, draws the menu and lists its labels. The panel's cursor
 * links the first two: MoveMenuCursor writes it, and DrawMenuPanel turns it into the highlighted
 * row.
 */
#include "screens/menu_panel.h"

#include "input/input.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

constexpr Color kLabelColor = MakeColor(0, 0, 0);

}  // namespace

void MoveMenuCursor(MenuPanel& panel, const InputState& input, Services& io) {
  // Up and Down pressed together each take their step, with a sound each:
  // the second undoes the first, wrap included.
  if (IsPressed(input, GameButton::Up)) {
    PlayGameSound(io, sndCursor, PlayMode::Back);
    // With three rows, 0 wraps to 2.
    panel.cursor = panel.cursor <= 0 ? panel.rowCount - 1 : panel.cursor - 1;
  }
  if (IsPressed(input, GameButton::Down)) {
    PlayGameSound(io, sndCursor, PlayMode::Back);
    panel.cursor = panel.cursor < panel.rowCount - 1 ? panel.cursor + 1 : 0;
  }
}

void DrawMenuPanel(const MenuPanel& panel, std::int32_t boxWidth, std::int32_t highlightWidth,
                   Media& media, const Assets& assets) {
  const std::int32_t right = panel.x + boxWidth;
  // The last row counts by its highlight, not by a full pitch: 3 rows of pitch 40 with highlight
  // 30 are 110 high.
  const std::int32_t bottom =
      panel.y + (panel.rowCount - 1) * panel.rowPitch + panel.highlightHeight;
  // Moved out by 4, half the outer band, so that the frame ends at the panel's edge.
  DrawRoundedFrame(media, panel.x - 4, panel.y - 4, right + 4, bottom + 4, 8, 4,
                   MakeColor(128, 128, 128), MakeColor(200, 200, 200));
  media.DrawFilledBox(panel.x, panel.y, right, bottom, MakeColor(225, 225, 225));
  // Painted before the labels, which it would otherwise cover.
  const std::int32_t highlightTop = panel.y + panel.cursor * panel.rowPitch;
  media.DrawFilledBox(panel.x, highlightTop, panel.x + highlightWidth,
                      highlightTop + panel.highlightHeight, MakeColor(128, 128, 200));
  for (std::int32_t i = 0; i < panel.rowCount; ++i) {
    media.DrawTextWithFont(panel.x, panel.y + i * panel.rowPitch, panel.labels[i], kLabelColor,
                           assets.fontMenu);
  }
}

void ListMenuPanelTexts(const MenuPanel& panel, const Assets& assets, FixedTexts& texts) {
  for (std::int32_t i = 0; i < panel.rowCount; ++i) {
    // The font and color must stay those DrawMenuPanel uses.
    texts.push_back({assets.fontMenu, panel.labels[i], kLabelColor});
  }
}

}  // namespace hb
