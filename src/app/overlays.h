// The two full-screen covers over scene changes: a black flash and the
// how-to-play picture. Each fades in, holds and fades out.
#pragma once

#include <cstdint>

#include "media/media.h"

namespace hb {

struct OverlayState {
  std::int32_t flashRequest = 0;
  std::int32_t flashState = 0;  // 0 idle, 1 fade in, 2 hold, 3 fade out
  std::int32_t flashCounter = 0;
  std::int32_t howToRequest = 0;
  std::int32_t howToState = 0;
  std::int32_t howToCounter = 0;
};

void FlashOverlay(OverlayState& overlays, Media& media, Colour colour);
void HowToOverlay(OverlayState& overlays, Media& media, int imgHowTo);

}  // namespace hb
