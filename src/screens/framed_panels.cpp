/*
 * Draws a rounded double frame, alone or round a filled box. A panel is painted back to front: the
 * box, then a wide outer band, then a narrower inner band on the same edge lines.
 */
#include "screens/framed_panels.h"

namespace hb {
namespace {

// One band of thickness t centred on the rectangle's edge lines, with its
// corners rounded off by small circles.
void DrawBand(Media& media, std::int32_t left, std::int32_t top, std::int32_t right,
              std::int32_t bottom, std::int32_t thickness, Color color) {
  const auto plus = static_cast<std::int32_t>(thickness * 0.5);
  // Both casts drop the fraction towards zero, so an odd thickness loses a pixel: 3 gives 1 and
  // -1.
  const auto minus = static_cast<std::int32_t>(thickness * -0.5);
  media.DrawFilledBox(left + minus, top, left + plus, bottom, color);
  media.DrawFilledBox(left, top + minus, right, top + plus, color);
  media.DrawFilledBox(right + minus, top, right + plus, bottom, color);
  media.DrawFilledBox(left, bottom + minus, right, bottom + plus, color);
  // Thickness 8 gives radius 3, and 2 gives 0.
  const std::int32_t radius = plus - 1;
  media.DrawFilledCircle(left, top, radius, color);
  media.DrawFilledCircle(left, bottom, radius, color);
  media.DrawFilledCircle(right - 1, top, radius, color);
  media.DrawFilledCircle(right - 1, bottom, radius, color);
}

}  // namespace

void DrawRoundedFrame(Media& media, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, std::int32_t outerThickness, std::int32_t innerThickness,
                      Color outerColor, Color innerColor) {
  // The outer band goes first, or it would cover the inner: 8 and 4 leave 2 pixels of outer color
  // on each side.
  DrawBand(media, left, top, right, bottom, outerThickness, outerColor);
  DrawBand(media, left, top, right, bottom, innerThickness, innerColor);
}

void DrawFramedPanel(Media& media, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom, std::int32_t innerThickness) {
  media.DrawFilledBox(left, top, right, bottom, MakeColor(230, 184, 230));
  // Drawn after the fill, because the outer band also reaches 4 pixels into the box.
  DrawRoundedFrame(media, left, top, right, bottom, 8, innerThickness, MakeColor(128, 84, 128),
                   MakeColor(200, 168, 200));
}

}  // namespace hb
