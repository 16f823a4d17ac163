#include "media_sdl/sdl_pacing.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>

#include "system/files.h"
#ifdef _WIN32
#include <SDL.h>
#endif

namespace hb::sdl {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

std::uint64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kNanosecondsPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

#ifdef _WIN32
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
#else
// Asleep until the deadline itself. The thread's timer slack is taken down
// from its default 50 microseconds so that it wakes on time.
void SleepUntil(std::uint64_t deadline) {
#ifdef __linux__
  static const bool precise = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)precise;
#endif
  const timespec until{static_cast<time_t>(deadline / kNanosecondsPerSecond),
                       static_cast<long>(deadline % kNanosecondsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}
#endif

}  // namespace

FramePacer::FramePacer(int framesPerSecond) : FramePacer(framesPerSecond, kNanosecondsPerSecond) {}

FramePacer::FramePacer(int framesPerSecond, std::uint64_t frequency)
    : frequency_(frequency),
      fps_(framesPerSecond),
      step_(frequency / static_cast<std::uint64_t>(framesPerSecond)),
      remainder_(frequency % static_cast<std::uint64_t>(framesPerSecond)) {}

std::uint64_t FramePacer::Now() { return ClockNs(CLOCK_MONOTONIC); }

void FramePacer::Step(std::uint64_t frames) {
  // deadline += frames/60 s exactly: whole ticks plus the carried remainder.
  const auto fps = static_cast<std::uint64_t>(fps_);
  deadline_ += frames * step_;
  carried_ += frames * remainder_;
  deadline_ += carried_ / fps;
  carried_ %= fps;
}

std::uint64_t FramePacer::Advance(std::uint64_t now) {
  if (!started_) {
    started_ = true;
    deadline_ = now;
    carried_ = 0;
  }
  behind_ = 0;
  Step(1);
  if (now < deadline_) return deadline_ - now;
  const std::uint64_t late = now - deadline_;
  if (late > step_) {
    // More than a frame late (a slow frame, a stall, a dragged window): the
    // frames whose time has gone by are skipped, not rushed through.
    behind_ = late / step_;
    Step(behind_);
  }
  return 0;
}

int FramePacer::TakeBehind(int most) {
  const std::uint64_t taken = std::min<std::uint64_t>(behind_, most > 0 ? most : 0);
  behind_ = 0;
  return static_cast<int>(taken);
}

void FramePacer::Wait() {
  if (Advance(Now()) == 0) return;
  SleepUntil(deadline_);
}

bool FrameLog::Open(const char* path) {
  Close();
  if (path == nullptr) return true;
  file_ = OpenFile(path, "w");
  if (file_ == nullptr) return false;
  buffer_.assign(1 << 16, '\0');
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  std::fputs("present mono_us real_us late_us cpu_us process_cpu_us skipped\n", file_);
  presents_ = 0;
  lastThreadCpuNs_ = ClockNs(CLOCK_THREAD_CPUTIME_ID);
  return true;
}

void FrameLog::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  buffer_.clear();
}

void FrameLog::Note(std::uint64_t deadlineNs, int skipped) {
  if (file_ == nullptr) return;
  const std::uint64_t mono = ClockNs(CLOCK_MONOTONIC);
  const std::uint64_t real = ClockNs(CLOCK_REALTIME);
  const std::uint64_t threadCpu = ClockNs(CLOCK_THREAD_CPUTIME_ID);
  const std::uint64_t processCpu = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
  const std::int64_t late =
      deadlineNs == 0 ? 0 : static_cast<std::int64_t>(mono) - static_cast<std::int64_t>(deadlineNs);
  std::fprintf(file_,
               "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %d\n",
               presents_, mono / 1000, real / 1000, late / 1000,
               (threadCpu - lastThreadCpuNs_) / 1000, processCpu / 1000, skipped);
  ++presents_;
  lastThreadCpuNs_ = threadCpu;
}

}  // namespace hb::sdl
