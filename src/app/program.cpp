#include "app/program.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/game.h"
#include "app/replay_file.h"
#include "app/stats.h"
#include "game/state_hash.h"
#include "media/null_media.h"

namespace hb {
namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitDesync = 3;
constexpr int kExitNoMedia = 255;

std::string ExecutableDirectory() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string dir(path);
  const auto slash = dir.find_last_of('/');
  return slash == std::string::npos ? "." : dir.substr(0, slash);
}

bool LoadReplay(const std::string& path, Replay& replay, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the replay file";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseReplay(text.str(), path, replay, error);
}

std::uint32_t ClockSeed() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

struct Outputs {
  std::FILE* trace = nullptr;
  ~Outputs() {
    if (trace != nullptr) std::fclose(trace);
  }
};

void SaveScreenshots(Media& media, const CommandLine& line, std::int32_t frame) {
  for (const Screenshot& shot : line.screenshots) {
    if (shot.frame == frame && !media.SaveScreenshot(shot.path.c_str())) {
      std::fprintf(stderr, "hatakebuster: cannot write the screenshot %s\n", shot.path.c_str());
    }
  }
}

}  // namespace

int RunProgram(int argc, const char* const* argv, const MediaFactory& makeMedia) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, error)) {
    std::fprintf(stderr, "hatakebuster: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  Replay replay;
  const bool replaying = !line.replayPath.empty();
  if (replaying && !LoadReplay(line.replayPath, replay, error)) {
    std::fprintf(stderr, "hatakebuster: %s\n", error.c_str());
    return kExitBadInput;
  }

  Outputs outputs;
  if (!line.tracePath.empty()) {
    outputs.trace = std::fopen(line.tracePath.c_str(), "w");
    if (outputs.trace == nullptr) {
      std::fprintf(stderr, "hatakebuster: %s: cannot write the trace file\n",
                   line.tracePath.c_str());
      return kExitBadInput;
    }
  }

  // A headless run that keeps no picture needs no media at all, and skips
  // drawing.
  const bool pictures = !line.headless || !line.screenshots.empty();
  std::unique_ptr<Media> media =
      pictures ? makeMedia(line.headless) : std::make_unique<NullMedia>();
  const FramePicture picture = pictures ? FramePicture::Draw : FramePicture::Skip;
  auto game = std::make_unique<Game>(*media);
  Simulation& sim = game->sim;
  Services& io = game->io;
  io.trace.file = outputs.trace;
  // The game's own folders first, then beside the program (a build), then
  // where an installation keeps them, wherever it was installed.
  const std::string programDir = ExecutableDirectory();
  io.assets.searchRoots = {".", programDir, programDir + "/../share/hatakebuster", HB_DATA_DIR};
  const std::uint32_t seed = replaying ? replay.seed : line.hasSeed ? line.seed : ClockSeed();
  SeedRandom(sim.rng, seed);

  ReplayRecorder recorder;
  const bool recording = !line.recordPath.empty();
  if (recording) StartRecording(recorder, seed);
  ReplayCursor cursor{&replay, 0, {}};

  const FullScreenAnswer answer =
      (replaying || line.headless) ? FullScreenAnswer::Windowed : line.answer;
  if (StartUp(sim, io, answer) == -1) {
    std::fprintf(stderr, "hatakebuster: cannot start: %s\n", media->LastError());
    return kExitNoMedia;
  }

  sim.frame = 0;
  std::int32_t framesBegun = 0;
  bool desync = false;
  bool closed = media->PumpEvents() != 0;
  while (!closed) {
    const std::int32_t frame = sim.frame;
    ++framesBegun;
    RawInput deviceInput;
    if (!replaying) {
      media->ReadKeyboard(deviceInput.keys);
      deviceInput.pad = media->ReadPad();
    }
    const RawInput& raw = replaying ? ReplayInputAt(cursor, frame) : deviceInput;
    if (recording) RecordInput(recorder, frame, raw);
    if (RunFrame(sim, io, raw, picture) == FrameEnd::Quit) break;
    if (recording && frame % kReplayCheckPeriod == 0) {
      RecordCheck(recorder, frame, HashSimulation(sim));
    }
    if (replaying) {
      const ReplayCheck* check = ReplayCheckAt(cursor, frame);
      if (check != nullptr && check->hash != HashSimulation(sim)) {
        std::fprintf(stderr,
                     "hatakebuster: %s: the game went its own way at frame %d: its state "
                     "differs from the recording\n",
                     line.replayPath.c_str(), static_cast<int>(frame));
        desync = true;
        break;
      }
    }
    SaveScreenshots(*media, line, frame);
    media->PresentFrame();
    closed = media->PumpEvents() != 0 || (replaying && frame >= replay.end);
    if (!closed) sim.frame = frame + 1;
  }

  media->MediaEnd();
  if (desync) return kExitDesync;
  if (recording) {
    std::FILE* file = std::fopen(line.recordPath.c_str(), "w");
    if (file == nullptr) {
      std::fprintf(stderr, "hatakebuster: %s: cannot write the replay\n", line.recordPath.c_str());
    } else {
      WriteReplay(file, recorder.replay);
      std::fclose(file);
    }
  }
  if (line.stats) WriteStats(stdout, sim, framesBegun);
  return 0;
}

}  // namespace hb
