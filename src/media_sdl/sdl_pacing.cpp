#include "media_sdl/sdl_pacing.h"

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>

#include "system/files.h"
#ifdef _WIN32
#include <SDL.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace hb::sdl {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

#ifdef __linux__
// The kernel's struct sched_attr up to the deadline fields (its first
// version, which every kernel with the call takes).
struct ThreadScheduling {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;  // for ordinary threads: the length of their turns
  std::uint64_t deadline;
  std::uint64_t period;
};
static_assert(sizeof(ThreadScheduling) == 48);
#endif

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
#elif defined(__EMSCRIPTEN__)
// A page may not block: the frame waits (Asyncify hands control back to the
// browser) for the first animation frame within half a frame of its
// deadline, so that a frame runs at the display refresh nearest to it, one
// game frame per 1/60 s on 60, 120 or 144 Hz displays alike. It always waits
// for at least one animation frame, so that the page gets to show the
// picture and take the input. The monotonic clock is performance.now().
// The page may watch the frames: Module.hbFrameEnd() when a frame's work is
// done, Module.hbFrameStart() when the next one begins.
EM_ASYNC_JS(void, WaitForAnimationFrameNear, (double deadlineMs, double slackMs), {
  if (Module.hbFrameEnd) Module.hbFrameEnd();
  await new Promise(function(resolve) {
    function Tick() {
      if (performance.now() >= deadlineMs - slackMs) {
        if (Module.hbFrameStart) Module.hbFrameStart();
        resolve();
      } else {
        requestAnimationFrame(Tick);
      }
    }
    requestAnimationFrame(Tick);
  });
});

void SleepUntil(std::uint64_t deadline, std::uint64_t frameNs) {
  WaitForAnimationFrameNear(static_cast<double>(deadline) / 1e6,
                            static_cast<double>(frameNs) / 2e6);
}
#else
// Asleep until the deadline itself (PrepareThreadForPacing sets how exactly).
void SleepUntil(std::uint64_t deadline) {
  const timespec until{static_cast<time_t>(deadline / kNanosecondsPerSecond),
                       static_cast<long>(deadline % kNanosecondsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}
#endif

}  // namespace

std::uint64_t ClockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * kNanosecondsPerSecond +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

void PrepareThreadForPacing() {
#ifdef __linux__
  // Timers of this thread fire within a microsecond of their time instead
  // of the default 50.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A short turn on the processor (Linux 6.12 and later; older kernels keep
  // the usual one). The thread keeps its fair share of the processor, but
  // when it wakes where another program is running it runs at once, instead
  // of after that program's turn: up to a clock tick, 4 ms on many kernels.
  ThreadScheduling scheduling{};
  if (syscall(SYS_sched_getattr, 0, &scheduling, sizeof scheduling, 0U) != 0) return;
  if (scheduling.policy != SCHED_OTHER) return;  // set by whoever started the game
  scheduling.size = sizeof scheduling;
  scheduling.flags = 0;
  scheduling.runtime = kPacedSliceNs;
  syscall(SYS_sched_setattr, 0, &scheduling, 0U);
#endif
}

#ifdef __linux__
std::uint64_t ThreadSliceNs() {
  ThreadScheduling scheduling{};
  if (syscall(SYS_sched_getattr, 0, &scheduling, sizeof scheduling, 0U) != 0) return 0;
  return scheduling.runtime;
}
#endif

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
#ifdef __EMSCRIPTEN__
  Advance(Now());
  SleepUntil(deadline_, step_);
#else
  if (Advance(Now()) == 0) return;
  SleepUntil(deadline_);
#endif
}

void FrameLog::Open(std::FILE* file) {
  Close();
  file_ = file;
  if (file_ == nullptr) return;
  std::fputs("present mono_us real_us late_us cpu_us process_cpu_us skipped woke_us input_us\n",
             file_);
  presents_ = 0;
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

}  // namespace hb::sdl
