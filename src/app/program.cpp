#include "app/program.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/game.h"
#include "app/message_words.h"
#include "app/program_files.h"
#include "app/replay_file.h"
#include "app/session_check.h"
#include "app/stats.h"
#include "game/state_hash.h"
#include "media/null_media.h"
#include "online/online.h"
#include "system/files.h"
#include "system/stop_signals.h"

namespace hb {
namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitDesync = 3;
constexpr int kExitOutputLost = 4;
constexpr int kExitNoMedia = 255;

// Loop frames are counted in signed 32 bits: a run ends after this frame (at
// 60 frames a second, after more than a year), so that neither the frame nor
// the count of frames begun can overflow.
constexpr std::int32_t kLastLoopFrame = INT32_MAX - 1;

// When the loop has fallen behind the 60-a-second clock, up to this many
// frames in a row run without their picture, so that the game keeps real
// time on a slow machine while showing at least 12 pictures a second.
constexpr int kMostSkippedFrames = 4;

bool LoadReplay(const std::string& path, Replay& replay, std::string& error) {
  std::string text;
  return ReadReplayText(path, text, error) && ParseReplay(text, path, replay, error);
}

std::uint32_t ClockSeed() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(ticks ^ (ticks >> 32));
}

struct Outputs {
  ProgramOutputs files;
  std::unique_ptr<bool[]> shotTaken;  // for each screenshot, whether its frame came
  bool lost = false;  // an output lost something: the run exits with kExitOutputLost
};

bool WantsScreenshot(const CommandLine& line, std::int32_t frame) {
  for (const Screenshot& shot : line.screenshots) {
    if (shot.frame == frame) return true;
  }
  return false;
}

// One line on stderr for an output that did not arrive whole.
void ReportLostOutput(Outputs& outputs, const std::string& where, const char* what, int error) {
  std::fprintf(stderr, "hatakebuster: %s: %s not written completely: %s\n", where.c_str(), what,
               std::strerror(error));
  outputs.lost = true;
}

void ReportLostScreenshot(Outputs& outputs, const Screenshot& shot, const char* cause) {
  std::fprintf(stderr, "hatakebuster: %s: the screenshot of frame %d was not written: %s\n",
               ShownWord(shot.path).c_str(), static_cast<int>(shot.frame), cause);
  outputs.lost = true;
}

void SaveScreenshots(Media& media, const CommandLine& line, std::int32_t frame, Outputs& outputs) {
  for (std::size_t i = 0; i < line.screenshots.size(); ++i) {
    const Screenshot& shot = line.screenshots[i];
    if (shot.frame != frame) continue;
    outputs.shotTaken[i] = true;
    OutputFile& file = outputs.files.screenshots[i];
    if (!file.Begin()) {
      ReportLostScreenshot(outputs, shot, OutputFault(file).c_str());
      continue;
    }
    if (!media.SaveScreenshot(file.Stream())) {
      file.Abandon();
      ReportLostScreenshot(outputs, shot, media.LastError());
      continue;
    }
    if (const int error = file.Finish()) ReportLostScreenshot(outputs, shot, std::strerror(error));
  }
}

// A line for each screenshot whose frame the run never reached.
void ReportScreenshotsNotReached(const CommandLine& line, std::int32_t lastFrame,
                                 Outputs& outputs) {
  for (std::size_t i = 0; i < line.screenshots.size(); ++i) {
    if (outputs.shotTaken[i]) continue;
    outputs.files.screenshots[i].Abandon();
    const std::string cause =
        "the run ended at frame " + std::to_string(lastFrame) + " without showing it";
    ReportLostScreenshot(outputs, line.screenshots[i], cause.c_str());
  }
}

void WriteRecording(const std::string& path, const Replay& replay, Outputs& outputs) {
  OutputFile& file = outputs.files.record;
  if (!file.Begin()) {
    ReportLostOutput(outputs, ShownWord(path), "the recording was", file.Error());
    return;
  }
  WriteReplay(file.Stream(), replay);
  if (const int error = file.Finish()) {
    ReportLostOutput(outputs, ShownWord(path), "the recording was", error);
  }
}

// Finishes an output written through the run, naming a loss in one line.
void FinishRunOutput(OutputFile& file, const std::string& path, const char* what,
                     Outputs& outputs) {
  if (file.Stream() == nullptr) return;
  if (const int error = file.Finish()) ReportLostOutput(outputs, ShownWord(path), what, error);
}

// The results screen's line on the last round's run, online only.
void DrawOnlineStatus(Media& media, const OnlineStatus& status) {
  char text[96];
  switch (status.kind) {
    case OnlineStatus::Kind::None:
      return;
    case OnlineStatus::Kind::Sending:
      std::snprintf(text, sizeof text, "オンライン: 送信中...");
      break;
    case OnlineStatus::Kind::Verified:
      std::snprintf(text, sizeof text, "オンライン: 認定 %lld位",
                    static_cast<long long>(status.rank));
      break;
    case OnlineStatus::Kind::Rejected:
      std::snprintf(text, sizeof text, "オンライン: 却下 (%s)", status.reason);
      break;
    case OnlineStatus::Kind::Offline:
      std::snprintf(text, sizeof text, "オフライン");
      break;
  }
  media.SetDefaultFontSize(16);
  media.DrawText(12, 456, text, MakeColor(255, 255, 255));
}

}  // namespace

int RunProgram(int argc, const char* const* argv, const MediaFactory& makeMedia,
               const OnlineFactory& makeOnline) {
  UseBinaryStandardStreams();
  TakeWriteLimitsAsErrors();
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, line, error)) {
    std::fprintf(stderr, "hatakebuster: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (line.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }

  Replay replay;
  const bool replaying = !line.replayPath.empty();
  if (replaying && !LoadReplay(line.replayPath, replay, error)) {
    std::fprintf(stderr, "hatakebuster: %s\n", error.c_str());
    return kExitBadInput;
  }
  // Where the saved files are kept, so that no output is let over them. A
  // verification keeps none.
  const bool dataFiles = !line.verify;
  std::string saveDir = ".";
  if (dataFiles && line.dataHome) {
    const std::string folder = UserDataFolder();
    if (MakeFolders(folder, error)) {
      saveDir = folder;
    } else {
      std::fprintf(stderr,
                   "hatakebuster: %s: the high scores and settings are kept in the current "
                   "folder\n",
                   error.c_str());
    }
  }
  Outputs outputs;
  if (!CheckOutputPaths(line, dataFiles ? &saveDir : nullptr, error) ||
      !PrepareOutputs(line, outputs.files, error)) {
    std::fprintf(stderr, "hatakebuster: %s\n", error.c_str());
    return kExitBadInput;
  }
  outputs.shotTaken = std::make_unique<bool[]>(line.screenshots.size());
  // The outputs written all through the run are begun now.
  const auto begin = [&](OutputFile& file, const std::string& path, const char* option) {
    if (path.empty() || file.Begin()) return true;
    std::fprintf(stderr, "hatakebuster: %s %s: cannot be written: %s\n", option,
                 ShownWord(path).c_str(), OutputFault(file).c_str());
    return false;
  };
  if (!begin(outputs.files.trace, line.tracePath, "--trace") ||
      !begin(outputs.files.frameLog, line.frameLogPath, "--frame-log")) {
    return kExitBadInput;
  }
  // From here on a signal ends the run as closing the window does.
  StopSignals stopSignals;

  // A headless run that keeps no picture needs no media at all, and skips
  // drawing.
  const bool pictures = !line.headless || !line.screenshots.empty();
  std::unique_ptr<Media> media =
      pictures ? makeMedia(line.headless) : std::make_unique<NullMedia>();
  const FramePicture picture = pictures ? FramePicture::Draw : FramePicture::Skip;
  media->SetCloseRequest(StopSignals::Flag());
  media->SetScaleMode(line.scaleMode);
  if (outputs.files.frameLog.Stream() != nullptr) {
    media->LogFrames(outputs.files.frameLog.Stream());
  }
  auto game = std::make_unique<Game>(*media);
  Simulation& sim = game->sim;
  Services& io = game->io;
  io.trace.file = outputs.files.trace.Stream();
  io.saveDir = saveDir;
  io.dataFiles = dataFiles;
  // The game's own folders first, then beside the program (a build), then
  // where an installation keeps them, wherever it was installed.
  const std::string programDir = ProgramFolder();
  io.assets.searchRoots = {".", programDir, programDir + "/../share/hatakebuster", HB_DATA_DIR};
  std::uint32_t seed = replaying ? replay.seed : line.hasSeed ? line.seed : ClockSeed();
  // Online, the server's ticket gives the seed, and the session is recorded
  // (naming its rules) to be sent at each round's end. A replay then gives
  // only the inputs.
  std::unique_ptr<OnlineClient> online;
  if (!line.onlineUrl.empty()) {
    if (!makeOnline) {
      std::fprintf(stderr, "hatakebuster: this build plays offline only: --online is ignored\n");
    } else {
      online = makeOnline(line.onlineUrl, line.onlineName, io.saveDir);
      if (online && !online->StartSession(seed)) online.reset();
      if (online && replaying) replay.checks.clear();
    }
  }
  SeedRandom(sim.rng, seed);

  ReplayRecorder recorder;
  const bool recording = !line.recordPath.empty() || online != nullptr;
  if (recording) StartRecording(recorder, seed, online ? kRulesVersion : 0);
  RoundEndWatch roundEnd;
  std::int32_t roundsEnded = 0;
  OnlineStatus onlineStatus;
  ReplayCursor cursor{&replay, 0, {}};

  // A replay asks no question, but takes an answer given in advance.
  const FullScreenAnswer answer =
      line.headless || (replaying && line.answer == FullScreenAnswer::Ask)
          ? FullScreenAnswer::Windowed
          : line.answer;
  const int started = StartUp(sim, io, answer);
  if (started == -1) {
    std::fprintf(stderr, "hatakebuster: cannot start: %s\n", media->LastError());
    return kExitNoMedia;
  }

  sim.frame = 0;
  std::int32_t framesBegun = 0;
  bool desync = false;
  bool closed = started == kStartUpStopped || media->PumpEvents() != 0;
  int framesToSkip = 0;  // frames the loop is behind, to run without their picture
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
    // A skipped frame runs its rules, sounds and saves, and reaches the same
    // state as a drawn one; a frame with a screenshot is always drawn.
    const bool skipped = framesToSkip > 0 && !WantsScreenshot(line, frame);
    if (framesToSkip > 0) --framesToSkip;
    if (RunFrame(sim, io, raw, skipped ? FramePicture::Skip : picture) == FrameEnd::Quit) break;
    const ReplayCheck* check = replaying ? ReplayCheckAt(cursor, frame) : nullptr;
    const bool recordCheck = recording && frame % kReplayCheckPeriod == 0;
    if (check != nullptr || recordCheck) {
      // The state's checksum, once for both the recording and the replay.
      const std::uint64_t hash = HashSimulation(sim);
      if (recordCheck) RecordCheck(recorder, frame, hash);
      if (check != nullptr && check->hash != hash) {
        std::fprintf(stderr,
                     "hatakebuster: %s: the game went its own way at frame %d: its state "
                     "differs from the recording\n",
                     ShownWord(line.replayPath).c_str(), static_cast<int>(frame));
        desync = true;
        break;
      }
    }
    if (online != nullptr) {
      if (RoundJustEnded(roundEnd, sim)) {
        recorder.replay.end = frame;
        online->SubmitRound(++roundsEnded, sim.play.round.score, recorder.replay);
      }
      if (picture == FramePicture::Draw && !skipped && sim.scene.currentScene == SceneResults) {
        online->ReadStatus(onlineStatus);
        DrawOnlineStatus(*media, onlineStatus);
      }
    }
    if (!skipped) {
      SaveScreenshots(*media, line, frame, outputs);
      media->PresentFrame();
      framesToSkip = media->FramesToSkip(kMostSkippedFrames);
    }
    closed = media->PumpEvents() != 0 || (replaying && frame >= replay.end);
    if (!closed && frame >= kLastLoopFrame) {
      std::fprintf(stderr, "hatakebuster: the frame counter has run out: the game ends\n");
      closed = true;
    }
    if (!closed) sim.frame = frame + 1;
  }

  media->MediaEnd();
  if (online != nullptr) online->Finish();
  ReportScreenshotsNotReached(line, sim.frame, outputs);
  if (!line.recordPath.empty()) {
    WriteRecording(line.recordPath, recorder.replay, outputs);
    // What was played, up to the frame that differed: a run that replays it
    // goes the same way.
    if (desync) {
      std::fprintf(stderr, "hatakebuster: %s: the recording was written up to frame %d\n",
                   ShownWord(line.recordPath).c_str(), static_cast<int>(sim.frame));
    }
  }
  if (line.stats && !desync) {
    WriteStats(stdout, sim, framesBegun);
    if (const int lost = FinishOutput(stdout)) {
      ReportLostOutput(outputs, "standard output", "the stats were", lost);
    }
  }
  FinishRunOutput(outputs.files.trace, line.tracePath, "the trace was", outputs);
  FinishRunOutput(outputs.files.frameLog, line.frameLogPath, "the frame log was", outputs);
  if (desync) return kExitDesync;
  return outputs.lost ? kExitOutputLost : 0;
}

}  // namespace hb
