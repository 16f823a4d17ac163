// Heap allocations per frame of a whole game drawn headless: every call of
// malloc, calloc, realloc and aligned allocation in the process (the game's,
// SDL's, the libraries'), counted frame by frame and summed up per visit of
// a scene, split into its first second and the rest.
//
//   frame_allocs [--where] [REPLAY]
//
// Without a replay it plays its own: the title, the options screen with a
// volume changed, a round with a shot every 8 frames and the cannon moving,
// the results, and back to the title. The pictures, sounds and fonts are the
// generator's, from the build folder. Exit status 1 when a frame after the
// first second of its scene allocated. --where prints the call stacks of
// such allocations (the first few).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "frame/frame_loop.h"
#include "frame/game.h"
#include "game/random.h"
#include "game/scene_registers.h"
#include "media_sdl/sdl_media.h"
#include "replay/replay_file.h"

namespace hb {
namespace {

constexpr int kFirstSecond = 60;

std::string OwnReplay() {
  std::ostringstream text;
  text << "hatakebuster-replay 1\nseed 424242\n";
  auto tap = [&text](int frame, const char* key) {
    text << frame << " +" << key << "\n" << frame + 1 << " -" << key << "\n";
  };
  tap(2, "down");  // 設定
  tap(4, "z");     // the options open on frame 43 and answer from 83
  text << "100 +left\n140 -left\n";
  tap(150, "down");
  tap(160, "z");   // another set of hit sounds
  tap(200, "x");   // back to the title, which answers from 299
  tap(320, "up");  // スタート
  tap(330, "z");   // the round's clock runs from 689
  for (int f = 700; f < 8000; f += 8) tap(f, "z");
  for (int f = 720; f < 8000; f += 240) {
    text << f << " +up\n" << f + 60 << " -up\n" << f + 120 << " +down\n" << f + 180 << " -down\n";
  }
  tap(8500, "space");  // the results left for the title
  text << "end 8700\n";
  // Events must come in frame order.
  std::istringstream in(text.str());
  std::string line;
  std::vector<std::pair<long, std::string>> events;
  std::string head;
  while (std::getline(in, line)) {
    if (line.rfind("hatakebuster", 0) == 0 || line.rfind("seed", 0) == 0 ||
        line.rfind("end", 0) == 0) {
      head += line + "\n";
      continue;
    }
    events.emplace_back(std::stol(line), line);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = head.substr(0, head.rfind("end"));
  for (const auto& e : events) out += e.second + "\n";
  return out + "end 8700\n";
}

struct Visit {
  SceneId scene = SceneTitle;
  std::int32_t firstFrame = 0;
  int frames = 0;
  long early = 0;  // allocations in its first second
  long later = 0;  // and after
  std::vector<std::int32_t> allocatingFrames;
};

int Main(int argc, char** argv) {
  std::string text = OwnReplay();
  std::string name = "(own replay)";
  bool where = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--where") {
      where = true;
      continue;
    }
    std::ifstream in(argv[i]);
    if (!in) {
      std::fprintf(stderr, "frame_allocs: cannot read %s\n", argv[i]);
      return 2;
    }
    std::ostringstream read;
    read << in.rdbuf();
    text = read.str();
    name = argv[i];
  }
  Replay replay;
  std::string error;
  if (!ParseReplay(text, name, replay, error)) {
    std::fprintf(stderr, "frame_allocs: %s\n", error.c_str());
    return 2;
  }

  auto media = CreateSdlMedia({.headless = true});
  auto game = std::make_unique<Game>(*media);
  Simulation& sim = game->sim;
  Services& io = game->io;
  io.assets.searchRoots = {HB_BENCH_ASSET_DIR, "."};
  SeedRandom(sim.rng, replay.seed);
  const long beforeStartUp = bench::AllocationCount();
  if (StartUp(sim, io, FullScreenAnswer::Windowed) != 0) {
    std::fprintf(stderr, "frame_allocs: %s\n", media->LastError());
    return 2;
  }
  const long startUp = bench::AllocationCount() - beforeStartUp;

  ReplayCursor cursor{&replay, 0, {}};
  std::vector<Visit> visits;
  sim.frame = 0;
  media->PumpEvents();
  for (std::int32_t frame = 0; frame <= replay.end; ++frame) {
    sim.frame = frame;
    if (visits.empty() || visits.back().scene != sim.scene.currentScene) {
      visits.push_back({sim.scene.currentScene, frame, 0, 0, 0, {}});
    }
    Visit& visit = visits.back();
    if (where && visit.frames >= kFirstSecond) {
      bench::ShowAllocationStacks(3);
      std::fprintf(stderr, "=== frame %d\n", static_cast<int>(frame));
    }
    const long before = bench::AllocationCount();
    const RawInput& raw = ReplayInputAt(cursor, frame);
    const bool quit = RunFrame(sim, io, raw, FramePicture::Draw) == FrameEnd::Quit;
    if (!quit) {
      media->PresentFrame();
      media->PumpEvents();
    }
    const long made = bench::AllocationCount() - before;
    if (where) bench::ShowAllocationStacks(0);
    if (visit.frames < kFirstSecond) {
      visit.early += made;
    } else {
      visit.later += made;
      if (made > 0) visit.allocatingFrames.push_back(frame);
    }
    ++visit.frames;
    if (quit) break;
  }

  std::printf("frame_allocs: %s, headless SDL drawing every frame\n", name.c_str());
  std::printf("start-up: %ld allocations\n", startUp);
  std::printf("%-13s %7s %7s %12s %12s %8s\n", "scene", "from", "frames", "first 60", "after",
              "in");
  long later = 0;
  for (const Visit& v : visits) {
    std::printf("%-13s %7d %7d %12ld %12ld %8zu", SceneName(v.scene),
                static_cast<int>(v.firstFrame), v.frames, v.early, v.later,
                v.allocatingFrames.size());
    for (std::size_t i = 0; i < v.allocatingFrames.size() && i < 6; ++i) {
      std::printf("%s%d", i == 0 ? "   at " : " ", static_cast<int>(v.allocatingFrames[i]));
    }
    std::printf("\n");
    later += v.later;
  }
  std::printf("allocations after the first second of a scene: %ld (\"in\": frames)\n", later);
  return later == 0 ? 0 : 1;
}

}  // namespace
}  // namespace hb

int main(int argc, char** argv) { return hb::Main(argc, argv); }
