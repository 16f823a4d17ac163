// Frame pacing for the SDL media layer: exactly 60 frames a second from
// absolute deadlines on the high-resolution counter, whatever the display does.
#pragma once

#include <cstdint>

namespace hb::sdl {

class FramePacer {
 public:
  explicit FramePacer(int framesPerSecond = 60);
  // For tests: a pacer on a counter of the given frequency (ticks a second).
  FramePacer(int framesPerSecond, std::uint64_t frequency);

  // Forgets the deadline: the next Wait() starts a fresh schedule from now.
  void Reset() { started_ = false; }

  // Waits until the next frame's deadline. Sleeps until about a millisecond
  // before it, then yields until it has passed. A loop that is more than one
  // frame late starts over from now instead of running catch-up frames.
  void Wait();

  // The deadline arithmetic on its own (no clock, no waiting), for tests:
  // advances the deadline by one frame and returns how many counter ticks
  // remain until it from `now` (0 when it has passed).
  std::uint64_t Advance(std::uint64_t now);

  std::uint64_t deadline() const { return deadline_; }

 private:
  std::uint64_t frequency_;
  int fps_;
  std::uint64_t step_;       // whole ticks per frame
  std::uint64_t remainder_;  // frequency_ % fps_, carried frame by frame
  std::uint64_t carried_ = 0;
  std::uint64_t deadline_ = 0;
  bool started_ = false;
};

}  // namespace hb::sdl
