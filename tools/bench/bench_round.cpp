// What one frame of a busy round costs: the whole frame (round update, play
// field, HUD, overlays) drawn by the headless SDL software renderer, and the
// same frame on the null media layer, whose calls do nothing, which leaves
// the rules' own share. Each also counts the C++ allocations made per frame.
//
//   bench_round [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/frame_loop.h"
#include "app/game.h"
#include "media/null_media.h"
#include "media_sdl/sdl_media.h"
#include "round/play_scene.h"

namespace {

std::atomic<long> allocationCount{0};

}  // namespace

// Counts every C++ allocation. (GCC cannot see that these replace the
// global pair and warns of a mismatch between them.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace hb {
namespace {

enum class Load { Busy, EverySlot };

// A round in mid-play: tomatoes falling, splats flying off, potatoes in the
// air and popups rising with their chains; or every slot of every array in
// use, the most the update and the drawing can ever be asked to do.
void FillRound(PlayState& play, Load load) {
  RoundState& round = play.round;
  round.roundFrame = 3000;
  round.spawnCount = 43;
  round.spawnJitter = 0;
  round.combo = 12;
  round.maxCombo = 20;
  round.score = 1500;
  round.hitCount = 40;
  round.shotCount = 55;
  const int tomatoes = load == Load::Busy ? 6 : kSlotCount;
  const int splats = load == Load::Busy ? 4 : 0;
  const int shots = load == Load::Busy ? 24 : kSlotCount;
  const int popups = load == Load::Busy ? 10 : kSlotCount;
  for (int i = 0; i < tomatoes; ++i) {
    Tomato& t = play.tomatoes[i];
    t.falling = true;
    t.x = 460.0f + static_cast<float>((i * 37) % 100);
    t.y = static_cast<float>((i * 71) % 400);
    t.vy = 3.0f + static_cast<float>(i % 3);
  }
  for (int i = tomatoes; i < tomatoes + splats; ++i) {
    Tomato& t = play.tomatoes[i];
    t.splatted = true;
    t.x = 500.0f + 10.0f * static_cast<float>(i);
    t.y = 200.0f;
    t.vx = 12.5f;
    t.vy = 0.0f;
  }
  for (int j = 0; j < shots; ++j) {
    Shot& s = play.shots[j];
    s.flying = true;
    // Potatoes spread along the rows the cannon covers, well left of the
    // tomatoes so that they stay in flight while the frames are measured.
    s.x = 64.0f + static_cast<float>((j * 13) % 200);
    s.y = 80.0f + static_cast<float>((j * 29) % 370);
  }
  for (int i = 0; i < popups; ++i) {
    ScorePopup& p = play.popups[i];
    p.active = true;
    p.x = 400.0f + static_cast<float>(i % 200);
    p.y = 100.0f + static_cast<float>(i % 300);
    p.vy = -1.5f;
    p.points = 42;
    p.comboAtHit = 3 + i % 30;
  }
}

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
  const Load load = state.range(0) == 0 ? Load::Busy : Load::EverySlot;
  ResetRound(sim.play, sim.rng);
  FillRound(sim.play, load);
  const PlayState busy = sim.play;

  RawInput raw;
  long frames = 0;
  long allocations = 0;
  for (auto _ : state) {
    raw.keys[key::kZ] = static_cast<std::uint8_t>(frames & 1);
    raw.keys[key::kUp] = static_cast<std::uint8_t>((frames / 30) & 1);
    raw.keys[key::kDown] = static_cast<std::uint8_t>(1 - ((frames / 30) & 1));
    const long before = allocationCount.load(std::memory_order_relaxed);
    RunFrame(sim, io, raw);
    allocations += allocationCount.load(std::memory_order_relaxed) - before;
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
