// Pacing on Linux: the pacing thread asks for timers within a microsecond and
// short turns on the processor, and sleeps on the monotonic clock until the
// deadline itself.
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "media_sdl/sdl_pacing.h"

namespace hb::sdl {

namespace {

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

// Asleep until the deadline itself (PrepareThreadForPacing sets how exactly).
void SleepUntil(std::uint64_t deadline) {
  const timespec until{static_cast<time_t>(deadline / kNanosecondsPerSecond),
                       static_cast<long>(deadline % kNanosecondsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

void PrepareThreadForPacing() {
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
}

std::uint64_t ThreadSliceNs() {
  ThreadScheduling scheduling{};
  if (syscall(SYS_sched_getattr, 0, &scheduling, sizeof scheduling, 0U) != 0) return 0;
  return scheduling.runtime;
}

void FramePacer::Wait() {
  if (Advance(Now()) == 0) return;
  SleepUntil(deadline_);
}

}  // namespace hb::sdl
