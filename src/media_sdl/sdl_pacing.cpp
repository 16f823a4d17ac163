#include "media_sdl/sdl_pacing.h"

#include <SDL.h>
#include <sched.h>

namespace hb::sdl {

FramePacer::FramePacer(int framesPerSecond)
    : FramePacer(framesPerSecond, SDL_GetPerformanceFrequency()) {}

FramePacer::FramePacer(int framesPerSecond, std::uint64_t frequency)
    : frequency_(frequency),
      fps_(framesPerSecond),
      step_(frequency / static_cast<std::uint64_t>(framesPerSecond)),
      remainder_(frequency % static_cast<std::uint64_t>(framesPerSecond)) {}

std::uint64_t FramePacer::Advance(std::uint64_t now) {
  if (!started_) {
    started_ = true;
    deadline_ = now;
    carried_ = 0;
  }
  // deadline += 1/60 s exactly: whole ticks plus the carried remainder.
  deadline_ += step_;
  carried_ += remainder_;
  if (carried_ >= static_cast<std::uint64_t>(fps_)) {
    carried_ -= static_cast<std::uint64_t>(fps_);
    ++deadline_;
  }
  if (now >= deadline_) {
    // More than a frame late (a stall, a dragged window): start over from
    // now rather than rushing through catch-up frames.
    if (now - deadline_ > step_) {
      deadline_ = now;
      carried_ = 0;
    }
    return 0;
  }
  return deadline_ - now;
}

void FramePacer::Wait() {
  std::uint64_t left = Advance(SDL_GetPerformanceCounter());
  if (left == 0) return;
  // Sleep to about a millisecond before the deadline ...
  const std::uint64_t ms = left * 1000 / frequency_;
  if (ms > 1) SDL_Delay(static_cast<Uint32>(ms - 1));
  // ... then yield the processor until it has passed.
  while (SDL_GetPerformanceCounter() < deadline_) sched_yield();
}

}  // namespace hb::sdl
