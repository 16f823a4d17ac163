// The two full-screen covers over scene changes, a black flash and the
// how-to-play picture. Each fades in, holds and fades out; the frame loop
// draws each as it stands, then steps it.
#pragma once

#include "game/overlay_state.h"
#include "media/media.h"

namespace hb {

// Frames of the hold, less 2: the flash holds 42 frames, the how-to picture
// 152.
inline constexpr std::int32_t kFlashHoldLimit = 40;
inline constexpr std::int32_t kHowToHoldLimit = 150;

void DrawFlashOverlay(const OverlayState& overlays, Media& media, Color color);
void StepFlashOverlay(OverlayState& overlays);
void DrawHowToOverlay(const OverlayState& overlays, Media& media, int imgHowTo);
void StepHowToOverlay(OverlayState& overlays);

}  // namespace hb
