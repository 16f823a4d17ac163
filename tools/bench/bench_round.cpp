// What one frame of a busy round costs: the whole frame (round update, play
// field, HUD, overlays) drawn by the headless SDL software renderer, and the
// same frame on the null media layer, whose calls do nothing, which leaves
// the rules' own share. Each also counts the heap allocations made per frame
// (malloc, calloc and realloc of the whole process, alloc_counter.h).
//
//   bench_round [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "busy_round.h"
#include "frame/frame_loop.h"
#include "frame/game.h"
#include "media/null_media.h"
#include "media_sdl/sdl_media.h"
#include "round/play_scene.h"

namespace hb {
namespace {

// Runs play frames with the cannon driven up and down and a potato fired on
// every other frame; the round is put back to its busy state every 60
// frames (outside the measurement) so that every measured frame is alike.
void RunBusyFrames(benchmark::State& state, Media& media) {
  auto game = std::make_unique<Game>(media);
  Simulation& sim = game->sim;
  Services& io = game->io;
  io.assets.searchRoots = {HB_BENCH_ASSET_DIR, "."};
  if (StartUp(sim, io, FullScreenAnswer::Windowed) != 0) {
    state.SkipWithError(media.LastError());
    return;
  }
  sim.frame = 0;
  sim.scene.currentScene = ScenePlay;
  sim.scene.sceneTimer = 0;
  sim.scene.sceneChangeDelay = 0;
  const bench::Load load = state.range(0) == 0 ? bench::Load::Busy : bench::Load::EverySlot;
  ResetRound(sim.play, sim.rng);
  bench::FillRound(sim.play, load);
  const PlayState busy = sim.play;

  RawInput raw;
  // A second of frames first, so that what is measured is the steady state
  // (glyphs and textures made, blits set up).
  for (int frame = 0; frame < 60; ++frame) RunFrame(sim, io, raw);
  sim.play = busy;
  long frames = 0;
  long allocations = 0;
  for (auto _ : state) {
    raw.keys[key::kZ] = static_cast<std::uint8_t>(frames & 1);
    raw.keys[key::kUp] = static_cast<std::uint8_t>((frames / 30) & 1);
    raw.keys[key::kDown] = static_cast<std::uint8_t>(1 - ((frames / 30) & 1));
    const long before = bench::AllocationCount();
    RunFrame(sim, io, raw);
    allocations += bench::AllocationCount() - before;
    ++frames;
    if (frames % 60 == 0) {
      state.PauseTiming();
      sim.play = busy;
      state.ResumeTiming();
    }
  }
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_PlayFrameSdlHeadless(benchmark::State& state) {
  auto media = CreateSdlMedia({.headless = true});
  RunBusyFrames(state, *media);
}

void BM_PlayFrameRulesOnly(benchmark::State& state) {
  NullMedia media;
  RunBusyFrames(state, media);
}

BENCHMARK(BM_PlayFrameSdlHeadless)
    ->ArgName("everySlot")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayFrameRulesOnly)
    ->ArgName("everySlot")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hb

BENCHMARK_MAIN();
