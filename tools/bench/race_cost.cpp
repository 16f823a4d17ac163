// What racing a run costs a frame: the tests' scripted player plays two
// rounds headless on no media, racing the first round of its own recorded
// session, and the time of each frame's RaceGhost::Follow is measured, with
// every heap allocation made in it (none are allowed: exit status 1).
//
//   race_cost [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/race_ghost.h"
#include "media/null_media.h"
#include "replay/run_loop.h"
#include "support/recorded_session.h"

namespace hb {
namespace {

using Clock = std::chrono::steady_clock;

class Follower : public RunObserver {
 public:
  explicit Follower(RaceGhost& ghost) : ghost_(ghost) {}

  bool AfterFrame(const Simulation& sim, std::int32_t) override {
    const long before = bench::AllocationCount();
    const Clock::time_point start = Clock::now();
    ghost_.Follow(sim);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    allocations += bench::AllocationCount() - before;
    if (ghost_.Showing()) raced.push_back(us);
    return true;
  }

  std::vector<double> raced;  // the frames of the player's rounds
  long allocations = 0;

 private:
  RaceGhost& ghost_;
};

int Main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  constexpr std::uint32_t kSeed = 77;
  const testing::RecordedSession session = testing::RecordSession(kSeed, 1);
  RaceRun run;
  run.round = 1;
  run.rank = 1;
  std::string error;
  if (!ParseReplay(session.text, "session", run.replay, error)) {
    std::fprintf(stderr, "race_cost: %s\n", error.c_str());
    return 2;
  }
  RaceGhost ghost;
  const Clock::time_point prepareStart = Clock::now();
  if (!ghost.Prepare(run, error)) {
    std::fprintf(stderr, "race_cost: %s\n", error.c_str());
    return 2;
  }
  const double prepareMs =
      std::chrono::duration<double, std::milli>(Clock::now() - prepareStart).count();
  Replay inputs;
  if (!ParseReplay(testing::ScriptedInputs(kSeed, rounds), "script", inputs, error)) return 2;
  NullMedia media;
  auto game = std::make_unique<Game>(media);
  game->io.dataFiles = false;
  SeedRandom(game->sim.rng, kSeed);
  StartUp(game->sim, game->io, FullScreenAnswer::Windowed);
  Follower follower(ghost);
  follower.raced.reserve(static_cast<std::size_t>(inputs.end) + 1);
  RunLoop(*game, {&inputs, nullptr}, follower);
  std::vector<double> sorted = follower.raced;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (const double us : sorted) sum += us;
  const auto at = [&](double share) {
    return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(share * (sorted.size() - 1))];
  };
  std::printf(
      "race_cost: the raced session prepared in %.1f ms; %zu frames of %d rounds raced: "
      "%.2f us a frame on average, median %.2f, p99 %.2f, most %.2f; %ld allocations\n",
      prepareMs, sorted.size(), rounds, sorted.empty() ? 0.0 : sum / sorted.size(), at(0.5),
      at(0.99), sorted.empty() ? 0.0 : sorted.back(), follower.allocations);
  return follower.allocations == 0 ? 0 : 1;
}

}  // namespace
}  // namespace hb

int main(int argc, char** argv) { return hb::Main(argc, argv); }
