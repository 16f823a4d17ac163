// What a seek of the replay viewer costs, over a whole game: the first seek
// to the end (every frame played for the first time, the states kept on the
// way), then seeks to frames all over it, among them the worst, the last
// frame before each kept state, each from far away. Headless, on no media
// layer: in a window a seek adds the drawing of one frame.
//
//   seek_cost [REPLAY | --session ROUNDS]...
//
// With no argument, the demo (dist/demo.replay) and a recorded session of
// three rounds of the tests' scripted player.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "media/null_media.h"
#include "replay/replay_file.h"
#include "replay/replay_viewer.h"
#include "support/recorded_session.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Measure(const std::string& name, const std::string& text) {
  hb::Replay replay;
  std::string error;
  if (!hb::ParseReplay(text, name, replay, error)) {
    std::fprintf(stderr, "seek_cost: %s\n", error.c_str());
    return;
  }
  hb::NullMedia media;
  auto game = std::make_unique<hb::Game>(media);
  game->io.dataFiles = false;
  hb::SeedRandom(game->sim.rng, replay.seed);
  hb::StartUp(game->sim, game->io, hb::FullScreenAnswer::Windowed);
  auto viewer = std::make_unique<hb::ReplayViewer>(*game, replay);
  const Clock::time_point start = Clock::now();
  viewer->SeekTo(replay.end);
  const double first = Milliseconds(Clock::now() - start);

  const std::int32_t period = hb::KeepPeriod(replay.end);
  std::vector<std::int32_t> targets;
  for (std::int32_t f = period - 1; f <= replay.end; f += period) {
    targets.push_back(f);
    targets.push_back(0);
  }
  std::mt19937 random(1);
  for (int i = 0; i < 4000; ++i) {
    targets.push_back(static_cast<std::int32_t>(random() % (replay.end + 1)));
  }
  std::vector<double> times;
  for (const std::int32_t target : targets) {
    const Clock::time_point t = Clock::now();
    viewer->SeekTo(target);
    times.push_back(Milliseconds(Clock::now() - t));
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "%s: %d frames, a state of %zu bytes kept every %d; first seek to the end %.2f ms; %zu "
      "seeks: median "
      "%.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
      name.c_str(), static_cast<int>(replay.end + 1), sizeof(hb::Simulation),
      static_cast<int>(period), first, times.size(), times[times.size() / 2],
      times[times.size() * 99 / 100], times.back());
}

std::string FileText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    Measure("demo", FileText(HB_SOURCE_DIR "/dist/demo.replay"));
    Measure("session of 3 rounds", hb::testing::RecordSession(5, 3).text);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--session" && i + 1 < argc) {
      const int rounds = std::atoi(argv[++i]);
      Measure("session of " + std::to_string(rounds) + " rounds",
              hb::testing::RecordSession(5, rounds).text);
    } else {
      Measure(arg, FileText(argv[i]));
    }
  }
  return 0;
}
