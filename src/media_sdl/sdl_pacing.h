// Frame pacing for the SDL media layer: exactly 60 frames a second from
// absolute deadlines on the monotonic clock, whatever the display does, and
// the log of when each frame was shown.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace hb::sdl {

inline constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// A clock (CLOCK_MONOTONIC, CLOCK_THREAD_CPUTIME_ID, ...) in nanoseconds.
std::uint64_t ClockNs(clockid_t clock);

// Asks the system to wake the calling thread, the one that paces the frames,
// on time even when another program keeps the processor busy. Call it once,
// on that thread, before the first frame is paced. (Linux only; elsewhere
// the thread is left as it is.)
void PrepareThreadForPacing();

#ifdef __linux__
// The length of the calling thread's turns on the processor, in nanoseconds,
// as the kernel reports it (0 from kernels that report none).
std::uint64_t ThreadSliceNs();
#endif

// How short a turn PrepareThreadForPacing asks for: the shortest the kernel
// gives (0.1 ms).
inline constexpr std::uint64_t kPacedSliceNs = 100'000;

class FramePacer {
 public:
  // On the monotonic clock, in nanoseconds.
  explicit FramePacer(int framesPerSecond = 60);
  // For tests: a pacer on a counter of the given frequency (ticks a second).
  FramePacer(int framesPerSecond, std::uint64_t frequency);

  // Forgets the deadline: the next Wait() starts a fresh schedule from now.
  void Reset() {
    started_ = false;
    behind_ = 0;
  }

  // Waits until the next frame's deadline, asleep on the clock (no
  // spinning: the waiting costs no processor time). In a page it always
  // waits for at least one of the browser's animation frames.
  void Wait();

  // The deadline arithmetic on its own (no clock, no waiting), for tests:
  // advances the deadline by one frame and returns how many counter ticks
  // remain until it from `now` (0 when it has passed). A loop more than a
  // frame late keeps its schedule: the deadline moves on to the last frame
  // boundary passed, and the frames it moved over are the loop's to skip
  // (TakeBehind).
  std::uint64_t Advance(std::uint64_t now);

  // The whole frames the last Advance found the loop behind, at most
  // `most`; they count as shown, the rest are forgotten. Later calls give 0
  // until the loop falls behind again.
  int TakeBehind(int most);

  std::uint64_t deadline() const { return deadline_; }
  std::uint64_t frequency() const { return frequency_; }

  // The monotonic clock in nanoseconds, the counter of the default pacer.
  static std::uint64_t Now();

 private:
  // Moves the deadline on by `frames` frames of exactly 1/fps each.
  void Step(std::uint64_t frames);

  std::uint64_t frequency_;
  int fps_;
  std::uint64_t step_;       // whole ticks per frame
  std::uint64_t remainder_;  // frequency_ % fps_, carried frame by frame
  std::uint64_t carried_ = 0;
  std::uint64_t deadline_ = 0;
  std::uint64_t behind_ = 0;
  bool started_ = false;
};

// One line for every frame shown, for the pacing and latency benchmarks:
//   present mono_us real_us late_us cpu_us process_cpu_us skipped woke_us input_us
// present counts from 0 (the loading picture); mono_us and real_us are the
// monotonic and wall clocks when it was shown; late_us how long after its
// deadline; cpu_us the main thread's processor time since the previous
// present (the frame's update, drawing and presenting, and the frames
// skipped before it); process_cpu_us the whole process's since it started;
// skipped the frames run without a picture before this one; woke_us how long
// after its deadline the wait for it ended, before its input was sampled
// (late_us less woke_us is the frame's own work and the time the window
// system took to take the picture); input_us, on the monotonic clock, when
// the earliest key or pad event that this frame (or a frame skipped before
// it) sampled was taken from the window system, 0 when it sampled none.
class FrameLog {
 public:
  FrameLog() = default;
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  ~FrameLog() { Close(); }

  // Writes into `file` (not owned, nullptr: nothing) until Close.
  void Open(std::FILE* file);
  void Close();
  bool open() const { return file_ != nullptr; }

  // A frame was shown now; `deadlineNs` and `wokeNs` (when the wait for it
  // ended) on the monotonic clock, 0 when there was none.
  // `inputNs`: when the earliest key or pad event sampled was taken, 0 for
  // none.
  void Note(std::uint64_t deadlineNs, std::uint64_t wokeNs, int skipped, std::uint64_t inputNs = 0);

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t presents_ = 0;
  std::uint64_t lastThreadCpuNs_ = 0;
};

// The frames of a window in time: the 60-a-second schedule, the wait for
// each frame's deadline before its input is sampled, the frames skipped to
// catch up, and what the frame log says of each present.
class FrameClock {
 public:
  // Writes the frame log into `file` (not owned, nullptr: none).
  void LogInto(std::FILE* file) { log_.Open(file); }
  // Forgets the schedule and what was presented: the next present is
  // again the loading picture.
  void Close();
  // The schedule starts afresh from the next wait (after the window had no
  // focus, for one).
  void Restart() { pacer_.Reset(); }

  // A picture was shown now. The loading picture has no deadline; the
  // 60-a-second schedule starts with the first frame of the game.
  void Shown();
  // A headless present: shown nowhere, but counted in the log.
  void CountedHeadless() { log_.Note(0, 0, 0); }
  // After a present: the whole frames the loop is behind, at most `most`.
  int TakeBehind(int most);
  // Before a frame's events are taken in: waits for its deadline if a
  // picture was presented since the last wait (frames run without a
  // picture, to catch up, wait for none) and `wait`.
  void WaitForDeadline(bool wait);

  // A key or pad event was taken from the window system now (only noted
  // while a frame log is kept).
  void NoteInput();
  // The frame's input was sampled: the earliest event it took in, for the
  // log.
  void InputSampled();

 private:
  FramePacer pacer_;
  FrameLog log_;
  bool shown_ = false;      // a picture has been presented
  int skipped_ = 0;         // frames run without a picture before the next present
  bool presented_ = false;  // a frame was presented since the last wait
  std::uint64_t waitedDeadline_ = 0, woke_ = 0;  // the last wait's deadline, and its end
  std::uint64_t inputNs_ = 0;                    // the earliest input event not yet sampled
  std::uint64_t sampledInputNs_ = 0;             // the earliest sampled since the last present
};

}  // namespace hb::sdl
