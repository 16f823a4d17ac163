/*
 * Paints the play scene back to front, later layers covering earlier ones: field and grass, rail,
 * tomatoes, potatoes, cannon, popups, border mask, HUD. The simulation is read and not changed.
 * Tomatoes, potatoes and the cannon are placed relative to the field's corner, popups directly in
 * screen coordinates. ListPlayFieldTexts repeats the texts and colors used here and must change
 * along with the drawing.
 */
#include "round/play_field_drawing.h"

#include <algorithm>

#include "game/arithmetic.h"
#include "round/hud.h"

namespace hb {
namespace {

constexpr int kTileSize = 32;
constexpr int kRailPieceHeight = 64;
constexpr int kRailX = 32;

// A popup shows its chain from the third hit on, brighter the longer it is.
constexpr std::int32_t kFirstComboShown = 3;
constexpr const char* kComboFormat = "%d combo";
constexpr const char* kPointsFormat = "+%d";
constexpr Color kPopupTextColor = MakeColor(0, 0, 0);

// The product is made in 64 bits so that a huge chain cannot overflow before the cap. A chain of 3
// gives level 30, 25 gives 250, and from 26 on it stays at 255.
Color ComboColor(std::int32_t combo) {
  const auto level = static_cast<int>(std::min<std::int64_t>(std::int64_t{10} * combo, 255));
  return MakeColor(level, level, 100);
}

// A body's centre on screen: the field's edge as a float, plus the position,
// cut toward zero.
void DrawBodyImage(Media& media, const PlayField& field, const Body& body, int image) {
  // The sum is cut, not the position alone: with the edge at 30 and x at -0.5, 29.5 becomes 29,
  // where cutting x first would give 30.
  const std::int32_t x = TruncateToInt32(static_cast<float>(field.left) + body.x);
  const std::int32_t y = TruncateToInt32(static_cast<float>(field.top) + body.y);
  media.DrawImageCentered(x, y, 1.0, 0.0, image, true, false);
}

void DrawGrassAndRail(Media& media, const Assets& assets) {
  for (int y = 0; y <= kScreenHeight - kTileSize; y += kTileSize) {
    for (int x = 0; x <= kScreenWidth - kTileSize; x += kTileSize) {
      media.DrawImage(x, y, assets.imgGrass, true);
    }
  }
  for (int y = 0; y <= kScreenHeight - kTileSize; y += kRailPieceHeight) {
    media.DrawImage(kRailX, y, assets.imgRail, true);
  }
}

// The picture of one cell of the tomato strip; none for a cell it lacks.
int TomatoCellImage(const Assets& assets, std::int32_t cell) {
  return cell >= 0 && cell < kTomatoCellCount ? assets.imgTomato[cell] : -1;
}

}  // namespace

void DrawScorePopup(Media& media, const ScorePopup& popup, int font) {
  if (!popup.active) return;
  const Color black = kPopupTextColor;
  if (popup.comboAtHit >= kFirstComboShown) {
    // The black copy lies one pixel right and down and must come first, as a shadow under the
    // colored one. For a popup at (100, 200) they land at (101, 171) and (100, 170), above the
    // points at (100, 200).
    DrawFormattedText(media, TruncateToInt32(popup.x + 1.0f), TruncateToInt32(popup.y - 29.0f),
                      black, font, kComboFormat, static_cast<int>(popup.comboAtHit));
    DrawFormattedText(media, TruncateToInt32(popup.x), TruncateToInt32(popup.y - 30.0f),
                      ComboColor(popup.comboAtHit), font, kComboFormat,
                      static_cast<int>(popup.comboAtHit));
  }
  DrawFormattedText(media, TruncateToInt32(popup.x), TruncateToInt32(popup.y), black, font,
                    kPointsFormat, static_cast<int>(popup.points));
}

void DrawBorderMask(Media& media, const PlayField& field) {
  const Color blue = MakeColor(1, 30, 120);
  // The strips overlap at the corners and reach the screen's edges, hiding the grass and the parts
  // of bodies outside the field.
  media.DrawFilledBox(0, 0, field.left, kScreenHeight, blue);
  media.DrawFilledBox(0, 0, kScreenWidth, field.top, blue);
  media.DrawFilledBox(field.left + field.width, 0, kScreenWidth, kScreenHeight, blue);
  media.DrawFilledBox(0, field.top + field.height, kScreenWidth, kScreenHeight, blue);
}

void DrawPlayField(const Simulation& sim, Media& media, const Assets& assets) {
  const PlayState& play = sim.play;
  const PlayField& field = play.playField;

  media.DrawFilledBox(field.left, field.top, field.left + field.width, field.top + field.height,
                      MakeColor(25, 255, 115));
  DrawGrassAndRail(media, assets);

  // The idle slots need no catching up before these loops: a slot with a flag set is in the
  // stepped window, so its position is current.
  for (const Tomato& tomato : play.tomatoes) {
    const int image = TomatoCellImage(assets, tomato.image);
    if (tomato.falling) DrawBodyImage(media, field, tomato, image);
    if (tomato.splatted) DrawBodyImage(media, field, tomato, image);
  }
  for (const Shot& shot : play.shots) {
    if (shot.flying) DrawBodyImage(media, field, shot, assets.imgPotato);
    if (shot.spent) DrawBodyImage(media, field, shot, assets.imgPotato);
  }
  const Cannon& cannon = play.cannon;
  media.DrawImageCentered(TruncateToInt32(static_cast<float>(field.left) + cannon.x),
                          TruncateToInt32((cannon.y + 4.0f) + static_cast<float>(field.top)), 1.0,
                          0.0, assets.imgCannon, true, false);
  for (const ScorePopup& popup : play.popups) DrawScorePopup(media, popup, assets.fontMenu);
  DrawBorderMask(media, field);
  DrawHud(sim, media, assets);
}

void ListPlayFieldTexts(const Assets& assets, FixedTexts& texts) {
  const int font = assets.fontMenu;
  for (const char* text : {kComboFormat, kPointsFormat, kNumberGlyphs}) {
    texts.push_back({font, text, kPopupTextColor});
  }
  // The chain in every color it takes, up to the brightest.
  for (std::int32_t combo = kFirstComboShown;; ++combo) {
    const Color color = ComboColor(combo);
    texts.push_back({font, kComboFormat, color});
    texts.push_back({font, kNumberGlyphs, color});
    // Combo 26 is the first whose color equals the next one's, so the loop ends there, after 24
    // colors from 3 on.
    if (color == ComboColor(combo + 1)) break;
  }
  ListHudTexts(assets, texts);
}

}  // namespace hb
