// The two full-screen covers over scene changes, a black flash and the
// how-to-play picture: a request flag each, and where each stands in its
// fade in, hold and fade out.
#pragma once

#include <cstdint>

namespace hb {

enum CoverState : std::int32_t {
  coverIdle = 0,
  coverFadeIn = 1,
  coverHold = 2,
  coverFadeOut = 3,
};

struct OverlayState {
  std::int32_t flashRequest = 0;
  std::int32_t flashState = coverIdle;
  std::int32_t flashCounter = 0;
  std::int32_t howToRequest = 0;
  std::int32_t howToState = coverIdle;
  std::int32_t howToCounter = 0;
};

}  // namespace hb
