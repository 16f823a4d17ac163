// What a frame of a busy round costs on the processor, frame by frame, in
// a window (game, drawing and presenting, paced at 60 a second) or headless:
// the main thread's CPU time per frame (median, 90th percentile), the whole
// process's (every thread: a renderer's own threads too) and the heap
// allocations per frame. Under callgrind, the instructions of the
// measured frames are those of hb::bench::MeasuredFrame:
//
//   frame_cost [--window | --fullscreen] [--scale-mode MODE] [--every-slot]
//              [--frames N] [--where]
//   valgrind --tool=callgrind --toggle-collect='hb::bench::MeasuredFrame*'
//            frame_cost --frames 300
//
// A window needs a display (DISPLAY); headless is the default. The round is
// put back to its busy state every 60 frames, outside what is measured.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "busy_round.h"
#include "frame/frame_loop.h"
#include "frame/game.h"
#include "media_sdl/sdl_media.h"
#include "media_sdl/sdl_pacing.h"
#include "round/play_scene.h"

namespace hb::bench {

// One frame as the program runs it: the frame, then its present.
__attribute__((noinline)) void MeasuredFrame(Simulation& sim, Services& io, const RawInput& raw) {
  RunFrame(sim, io, raw);
  io.media.PresentFrame();
  io.media.PumpEvents();
}

namespace {

int Main(int argc, char** argv) {
  bool window = false, fullscreen = false;
  Load load = Load::Busy;
  ScaleMode mode = ScaleMode::Integer;
  int frames = 600;
  bool where = false;  // --where: the call stacks of one frame's allocations
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--window") {
      window = true;
    } else if (a == "--fullscreen") {
      window = fullscreen = true;
    } else if (a == "--where") {
      where = true;
    } else if (a == "--every-slot") {
      load = Load::EverySlot;
    } else if (a == "--frames" && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--scale-mode" && i + 1 < argc) {
      const std::string m = argv[++i];
      mode = m == "nearest"  ? ScaleMode::Nearest
             : m == "smooth" ? ScaleMode::Smooth
                             : ScaleMode::Integer;
    } else {
      std::fprintf(stderr, "frame_cost: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  auto media = CreateSdlMedia({.headless = !window});
  media->SetScaleMode(mode);
  auto game = std::make_unique<Game>(*media);
  Simulation& sim = game->sim;
  Services& io = game->io;
  io.assets.searchRoots = {HB_BENCH_ASSET_DIR, "."};
  if (StartUp(sim, io, fullscreen ? FullScreenAnswer::FullScreen : FullScreenAnswer::Windowed) !=
      0) {
    std::fprintf(stderr, "frame_cost: %s\n", media->LastError());
    return 2;
  }
  sim.scene.currentScene = ScenePlay;
  sim.scene.sceneTimer = 0;
  sim.scene.sceneChangeDelay = 0;
  ResetRound(sim.play, sim.rng);
  FillRound(sim.play, load);
  const PlayState busy = sim.play;

  RawInput raw;
  std::vector<double> cpuMs;
  std::uint64_t processStart = 0;
  long allocations = 0;
  // A second of frames first, so that what is measured is the steady state.
  for (int frame = -60; frame < frames; ++frame) {
    raw.keys[key::kZ] = static_cast<std::uint8_t>(frame & 1);
    raw.keys[key::kUp] = static_cast<std::uint8_t>((frame / 30) & 1);
    raw.keys[key::kDown] = static_cast<std::uint8_t>(1 - ((frame / 30) & 1));
    if (frame % 60 == 0) sim.play = busy;
    if (where && frame == frames / 2) ShowAllocationStacks(8);
    const long before = AllocationCount();
    if (frame == 0) processStart = sdl::ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    const std::uint64_t start = sdl::ClockNs(CLOCK_THREAD_CPUTIME_ID);
    if (frame < 0) {
      RunFrame(sim, io, raw);
      io.media.PresentFrame();
      io.media.PumpEvents();
      continue;
    }
    MeasuredFrame(sim, io, raw);
    const std::uint64_t end = sdl::ClockNs(CLOCK_THREAD_CPUTIME_ID);
    if (where) ShowAllocationStacks(0);
    allocations += AllocationCount() - before;
    cpuMs.push_back(static_cast<double>(end - start) / 1e6);
  }
  const double processMs =
      static_cast<double>(sdl::ClockNs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / 1e6 / frames;
  media->MediaEnd();
  std::sort(cpuMs.begin(), cpuMs.end());
  std::printf("frame_cost: %s%s, %s round, %d frames\n",
              window ? (fullscreen ? "full screen" : "window") : "headless",
              window ? (mode == ScaleMode::Integer   ? " (integer)"
                        : mode == ScaleMode::Nearest ? " (nearest)"
                                                     : " (smooth)")
                     : "",
              load == Load::Busy ? "busy" : "every-slot", frames);
  std::printf("cpu ms/frame: median %.3f  p90 %.3f  max %.3f\n", cpuMs[cpuMs.size() / 2],
              cpuMs[cpuMs.size() * 9 / 10], cpuMs.back());
  std::printf("process cpu ms/frame (every thread, mean): %.3f\n", processMs);
  std::printf("allocations/frame: %.3f (%ld in %d frames)\n",
              static_cast<double>(allocations) / frames, allocations, frames);
  return 0;
}

}  // namespace
}  // namespace hb::bench

int main(int argc, char** argv) { return hb::bench::Main(argc, argv); }
