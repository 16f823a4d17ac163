// The rounded double frame round every panel, and the lilac results panel.
#pragma once

#include <cstdint>

#include "media/media.h"

namespace hb {

void DrawRoundedFrame(Media& media, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom, std::int32_t outerThickness, std::int32_t innerThickness,
                      Color outerColor, Color innerColor);

void DrawFramedPanel(Media& media, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom, std::int32_t innerThickness);

}  // namespace hb
