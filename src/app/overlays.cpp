/*
 * Moves two independent covers through one small state machine, one step per call. Each entry
 * point passes its own request, state and counter, with its hold limit and what to paint, so one
 * cover never disturbs the other. The counter is the only clock, so a cover's length is measured
 * in calls.
 */
#include "app/overlays.h"

namespace hb {
namespace {

// One step of a cover that fades in over 22 frames, holds for holdLimit + 2
// frames and fades out over 22; draw() paints it at the current blend.
template <typename Draw>
void StepCover(Media& media, std::int32_t& request, std::int32_t& state, std::int32_t& counter,
               std::int32_t holdLimit, Draw draw) {
  switch (state) {
    case 0:
      // This call draws nothing, and a zero request stays idle. A request set while a cover is
      // running waits until state is 0 again.
      state = request;
      request = 0;
      return;
    case 1: {
      // Multiplying before dividing keeps the fade gradual in integers: counter 10 gives 2550 / 20
      // = 127.
      const std::int32_t blend = counter * 255 / 20;
      media.SetBlend(BlendMode::Alpha, blend);
      draw();
      media.SetBlend(BlendMode::None, blend);
      if (counter <= 20) {
        ++counter;
      } else {
        counter = 0;
        state = 2;
      }
      return;
    }
    case 2:
      media.SetBrightness(255, 255, 255);
      draw();
      if (counter <= holdLimit) {
        ++counter;
      } else {
        counter = 0;
        state = 3;
      }
      return;
    case 3: {
      const std::int32_t blend = 255 - counter * 255 / 20;
      media.SetBlend(BlendMode::Alpha, blend);
      draw();
      media.SetBlend(BlendMode::None, blend);
      if (counter <= 20) {
        ++counter;
      } else {
        counter = 0;
        state = 0;
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

// With limit 40 the hold draws for counters 0 to 41.
void FlashOverlay(OverlayState& overlays, Media& media, Colour colour) {
  StepCover(media, overlays.flashRequest, overlays.flashState, overlays.flashCounter, 40,
            [&] { media.DrawFilledBox(0, 0, kScreenWidth, kScreenHeight, colour); });
}

void HowToOverlay(OverlayState& overlays, Media& media, int imgHowTo) {
  StepCover(media, overlays.howToRequest, overlays.howToState, overlays.howToCounter, 150,
            [&] { media.DrawImage(0, 0, imgHowTo, false); });
}

}  // namespace hb
