// The game's frame pacing with nothing else in it: the same pacer, the same
// preparation of the thread, a stand-in for each frame's work (the thread
// spins for a fixed processor time) and the same frame log, but no game, no
// window and no X server. Run under the same load as the game
// (window_bench.sh --floor), it shows what the machine itself allows: a late
// wake-up here is the system's, not the game's.
//
//   pacing_floor --frame-log FILE [--frames N] [--work-us U] [--plain]
//
// --frames   frames to pace (default 1800, 30 s)
// --work-us  processor time each frame spends before it waits (default 500,
//            about a busy frame of the game in a window)
// --plain    leave the thread as the system made it (no PrepareThreadForPacing)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media_sdl/sdl_pacing.h"
#include "system/files.h"

namespace {

void SpendProcessorTime(std::uint64_t ns) {
  const std::uint64_t until = hb::sdl::ClockNs(CLOCK_THREAD_CPUTIME_ID) + ns;
  while (hb::sdl::ClockNs(CLOCK_THREAD_CPUTIME_ID) < until) {
  }
}

bool ParseCount(const char* text, long most, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > most) return false;
  *out = value;
  return true;
}

int Usage(const char* why) {
  std::fprintf(stderr,
               "pacing_floor: %s\n"
               "usage: pacing_floor --frame-log FILE [--frames N] [--work-us U] [--plain]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = nullptr;
  long frames = 1800;
  long workUs = 500;
  bool plain = false;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--frame-log") == 0 && hasValue) {
      logPath = argv[++i];
    } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
      if (!ParseCount(argv[++i], 1'000'000, &frames)) return Usage("--frames: not a count");
    } else if (std::strcmp(argv[i], "--work-us") == 0 && hasValue) {
      if (!ParseCount(argv[++i], 16'000, &workUs)) return Usage("--work-us: 0 to 16000");
    } else if (std::strcmp(argv[i], "--plain") == 0) {
      plain = true;
    } else {
      return Usage("unknown option or missing value");
    }
  }
  if (logPath == nullptr) return Usage("--frame-log is needed");

  std::FILE* logFile = hb::OpenFile(logPath, "w");
  if (logFile == nullptr) {
    std::fprintf(stderr, "pacing_floor: cannot write %s\n", logPath);
    return 1;
  }
  hb::sdl::FrameLog log;
  log.Open(logFile);
  if (!plain) hb::sdl::PrepareThreadForPacing();
  hb::sdl::FramePacer pacer;
  log.Note(0, 0, 0);  // present 0, as the game's loading picture
  int skipped = 0;
  for (long frame = 1; frame <= frames; frame += 1 + skipped) {
    SpendProcessorTime(static_cast<std::uint64_t>(workUs) * 1000);
    pacer.Wait();
    log.Note(pacer.deadline(), hb::sdl::FramePacer::Now(), skipped);
    // As the game does: the frames the loop fell behind by are skipped.
    skipped = pacer.TakeBehind(4);
  }
  log.Close();
  if (std::fclose(logFile) != 0) {
    std::fprintf(stderr, "pacing_floor: %s was not written completely\n", logPath);
    return 1;
  }
  return 0;
}
