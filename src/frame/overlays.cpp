#include "frame/overlays.h"

namespace hb {
namespace {

// Fades take 22 frames; their blend runs 0 .. 255 in steps of 255 / 20, so
// the last two frames of a fade are both at the end value.
constexpr std::int32_t kFadeLimit = 20;

std::int32_t FadeInBlend(std::int32_t counter) { return counter * 255 / kFadeLimit; }
std::int32_t FadeOutBlend(std::int32_t counter) { return 255 - counter * 255 / kFadeLimit; }

// Paints a cover as it stands: nothing when idle, faded in its fades, opaque
// in its hold. draw() paints it.
template <typename Draw>
void DrawCover(Media& media, std::int32_t state, std::int32_t counter, Draw draw) {
  switch (state) {
    case coverFadeIn:
    case coverFadeOut: {
      const std::int32_t blend =
          state == coverFadeIn ? FadeInBlend(counter) : FadeOutBlend(counter);
      media.SetBlend(BlendMode::Alpha, blend);
      draw();
      media.SetBlend(BlendMode::None, blend);
      return;
    }
    case coverHold:
      media.SetBrightness(255, 255, 255);
      draw();
      return;
    default:
      return;
  }
}

// One frame of a cover: idle takes the request (so a cycle starts on the
// frame after it), each other phase counts up to its limit, then the next
// phase begins.
void StepCover(std::int32_t& request, std::int32_t& state, std::int32_t& counter,
               std::int32_t holdLimit) {
  const std::int32_t limit = state == coverHold ? holdLimit : kFadeLimit;
  switch (state) {
    case coverIdle:
      state = request;
      request = 0;
      return;
    case coverFadeIn:
    case coverHold:
    case coverFadeOut:
      if (counter <= limit) {
        ++counter;
      } else {
        counter = 0;
        state = state == coverFadeOut ? coverIdle : state + 1;
      }
      return;
    default:
      return;
  }
}

}  // namespace

void DrawFlashOverlay(const OverlayState& overlays, Media& media, Color color) {
  DrawCover(media, overlays.flashState, overlays.flashCounter,
            [&] { media.DrawFilledBox(0, 0, kScreenWidth, kScreenHeight, color); });
}

void StepFlashOverlay(OverlayState& overlays) {
  StepCover(overlays.flashRequest, overlays.flashState, overlays.flashCounter, kFlashHoldLimit);
}

void DrawHowToOverlay(const OverlayState& overlays, Media& media, int imgHowTo) {
  DrawCover(media, overlays.howToState, overlays.howToCounter,
            [&] { media.DrawImage(0, 0, imgHowTo, false); });
}

void StepHowToOverlay(OverlayState& overlays) {
  StepCover(overlays.howToRequest, overlays.howToState, overlays.howToCounter, kHowToHoldLimit);
}

}  // namespace hb
