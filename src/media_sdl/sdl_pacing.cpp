// The frame pacer's arithmetic and the frame log, the same on every system.
// How a thread is prepared and how it waits for a deadline differ: Linux
// (sdl_pacing_linux.cpp), Windows (sdl_pacing_windows.cpp) and the page
// (sdl_pacing_web.cpp).
#include "media_sdl/sdl_pacing.h"

#include <time.h>

#include <algorithm>
#include <cinttypes>

namespace hb::sdl {

std::uint64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kNanosecondsPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

FramePacer::FramePacer(int framesPerSecond) : FramePacer(framesPerSecond, kNanosecondsPerSecond) {}

FramePacer::FramePacer(int framesPerSecond, std::uint64_t frequency)
    : frequency_(frequency),
      fps_(framesPerSecond),
      step_(frequency / static_cast<std::uint64_t>(framesPerSecond)),
      remainder_(frequency % static_cast<std::uint64_t>(framesPerSecond)) {}

std::uint64_t FramePacer::Now() { return ClockNs(CLOCK_MONOTONIC); }

// Integer division alone would lose a fraction of a tick each frame, so the remainder is carried.
// With 60 frames on the nanosecond clock, step_ is 16,666,666 and remainder_ 40: three frames
// carry 40, 80 and 60, which adds two ticks and makes exactly 50,000,000.
void FramePacer::Step(std::uint64_t frames) {
  // deadline += frames/60 s exactly: whole ticks plus the carried remainder.
  const auto fps = static_cast<std::uint64_t>(fps_);
  deadline_ += frames * step_;
  carried_ += frames * remainder_;
  deadline_ += carried_ / fps;
  carried_ %= fps;
}

std::uint64_t FramePacer::Advance(std::uint64_t now) {
  // The first call after a Reset counts from `now`, so it returns one whole frame to wait.
  if (!started_) {
    started_ = true;
    deadline_ = now;
    carried_ = 0;
  }
  behind_ = 0;
  Step(1);
  if (now < deadline_) return deadline_ - now;
  const std::uint64_t late = now - deadline_;
  // When 40 ms late, behind_ becomes 2 and the deadline moves on two frames, to about 6.7 ms
  // before `now`. Lateness of up to one frame skips nothing; the next wait is just shorter.
  if (late > step_) {
    // More than a frame late (a slow frame, a stall, a dragged window): the
    // frames whose time has gone by are skipped, not rushed through.
    behind_ = late / step_;
    Step(behind_);
  }
  return 0;
}

int FramePacer::TakeBehind(int most) {
  // A negative `most` must become 0 before the unsigned comparison, where it would turn into a
  // huge limit.
  const std::uint64_t taken = std::min<std::uint64_t>(behind_, most > 0 ? most : 0);
  behind_ = 0;
  return static_cast<int>(taken);
}

void FrameLog::Open(std::FILE* file) {
  Close();
  file_ = file;
  if (file_ == nullptr) return;
  std::fputs("present mono_us real_us late_us cpu_us process_cpu_us skipped woke_us input_us\n",
             file_);
  presents_ = 0;
  // The thread clock belongs to the calling thread, so Open and Note must run on the same one for
  // the difference to mean anything.
  lastThreadCpuNs_ = ClockNs(CLOCK_THREAD_CPUTIME_ID);
}

void FrameLog::Close() { file_ = nullptr; }

void FrameLog::Note(std::uint64_t deadlineNs, std::uint64_t wokeNs, int skipped,
                    std::uint64_t inputNs) {
  if (file_ == nullptr) return;
  const std::uint64_t mono = ClockNs(CLOCK_MONOTONIC);
  const std::uint64_t real = ClockNs(CLOCK_REALTIME);
  const std::uint64_t threadCpu = ClockNs(CLOCK_THREAD_CPUTIME_ID);
  const std::uint64_t processCpu = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
  // Signed, because a time before the deadline gives a negative result; 0 on either side means
  // there was none.
  const auto after = [deadlineNs](std::uint64_t t) {
    return deadlineNs == 0 || t == 0
               ? std::int64_t{0}
               : static_cast<std::int64_t>(t) - static_cast<std::int64_t>(deadlineNs);
  };
  std::fprintf(file_,
               "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %d %" PRId64
               " %" PRIu64 "\n",
               presents_, mono / 1000, real / 1000, after(mono) / 1000,
               (threadCpu - lastThreadCpuNs_) / 1000, processCpu / 1000, skipped,
               after(wokeNs) / 1000, inputNs / 1000);
  ++presents_;
  lastThreadCpuNs_ = threadCpu;
}

// The pacer needs no reset here: with shown_ false, the next Shown does it.
void FrameClock::Close() {
  log_.Close();
  shown_ = false;
  presented_ = false;
  inputNs_ = sampledInputNs_ = 0;
}

void FrameClock::Shown() {
  if (!shown_) pacer_.Reset();
  log_.Note(shown_ ? waitedDeadline_ : 0, shown_ ? woke_ : 0, skipped_, sampledInputNs_);
  sampledInputNs_ = 0;
  shown_ = true;
  presented_ = true;
  skipped_ = 0;
}

int FrameClock::TakeBehind(int most) {
  skipped_ = pacer_.TakeBehind(most);
  return skipped_;
}

void FrameClock::WaitForDeadline(bool wait) {
  // Frames run without a picture return here, so catching up costs no waiting and leaves the
  // schedule alone.
  if (!presented_) return;
  presented_ = false;
  if (wait) pacer_.Wait();
  waitedDeadline_ = pacer_.deadline();
  woke_ = log_.open() ? FramePacer::Now() : 0;
}

void FrameClock::NoteInput() {
  if (inputNs_ == 0 && log_.open()) inputNs_ = FramePacer::Now();
}

// Several frames may sample input before one present, so the earliest time is kept until Shown
// logs and clears it.
void FrameClock::InputSampled() {
  if (inputNs_ != 0 && (sampledInputNs_ == 0 || inputNs_ < sampledInputNs_)) {
    sampledInputNs_ = inputNs_;
  }
  inputNs_ = 0;
}

}  // namespace hb::sdl
