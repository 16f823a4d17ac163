// Pacing on Windows: the thread is left as it is, and sleeps in whole ticks
// of the system's timer.
#include <SDL.h>

#include <cstdint>

#include "media_sdl/sdl_pacing.h"

namespace hb::sdl {

namespace {

// Windows sleeps in whole ticks of its timer (a millisecond once SDL has
// asked for that): asleep until two milliseconds before the deadline, then
// giving the processor away until the deadline itself.
void SleepUntil(std::uint64_t deadline) {
  constexpr std::uint64_t kNanosecondsPerMillisecond = 1'000'000;
  for (std::uint64_t now = ClockNs(CLOCK_MONOTONIC); now < deadline;
       now = ClockNs(CLOCK_MONOTONIC)) {
    const std::uint64_t left = deadline - now;
    SDL_Delay(left > 2 * kNanosecondsPerMillisecond
                  ? static_cast<Uint32>(left / kNanosecondsPerMillisecond - 1)
                  : 0);
  }
}

}  // namespace

void PrepareThreadForPacing() {}

void FramePacer::Wait() {
  if (Advance(Now()) == 0) return;
  SleepUntil(deadline_);
}

}  // namespace hb::sdl
