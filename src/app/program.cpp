#include "app/program.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/program_files.h"
#include "app/race_ghost.h"
#include "app/replay_window.h"
#include "app/stats.h"
#include "frame/frame_loop.h"
#include "frame/game.h"
#include "media/null_media.h"
#include "online/online.h"
#include "replay/replay_file.h"
#include "replay/run_loop.h"
#include "replay/session_check.h"
#include "screens/results_screen.h"
#include "system/files.h"
#include "system/message_words.h"
#include "system/stop_signals.h"

namespace hb {
namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitNotLinked = 1;  // --link or --code not done
constexpr int kExitDesync = 3;
constexpr int kExitOutputLost = 4;
constexpr int kExitNoMedia = 255;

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

// A headless run that keeps no picture needs no media at all, and skips
// drawing.
bool WantsPictures(const CommandLine& line) { return !line.headless || !line.screenshots.empty(); }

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

// The outputs step: where the saved files are kept, the outputs checked
// against them and one another, and the outputs written all through the run
// begun. Sets saveDir; false (with the message written) when the run cannot
// begin.
bool OpenOutputs(const CommandLine& line, std::string& saveDir, Outputs& outputs) {
  std::string error;
  // Where the saved files are kept, so that no output is let over them. A
  // verification keeps none.
  const bool dataFiles = !line.verify;
  saveDir = ".";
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
  if (!CheckOutputPaths(line, dataFiles ? &saveDir : nullptr, error) ||
      !PrepareOutputs(line, outputs.files, error)) {
    std::fprintf(stderr, "hatakebuster: %s\n", error.c_str());
    return false;
  }
  outputs.shotTaken = std::make_unique<bool[]>(line.screenshots.size());
  const auto begin = [&](OutputFile& file, const std::string& path, const char* option) {
    if (path.empty() || file.Begin()) return true;
    std::fprintf(stderr, "hatakebuster: %s %s: cannot be written: %s\n", option,
                 ShownWord(path).c_str(), OutputFault(file).c_str());
    return false;
  };
  return begin(outputs.files.trace, line.tracePath, "--trace") &&
         begin(outputs.files.frameLog, line.frameLogPath, "--frame-log");
}

// The media layer of the run: none at all for a headless run that keeps no
// picture, which skips drawing.
std::unique_ptr<Media> OpenMedia(const CommandLine& line, const MediaFactory& makeMedia,
                                 Outputs& outputs) {
  std::unique_ptr<Media> media =
      WantsPictures(line) ? makeMedia(line.headless) : std::make_unique<NullMedia>();
  media->SetCloseRequest(StopSignals::Flag());
  media->SetScaleMode(line.scaleMode);
  if (outputs.files.frameLog.Stream() != nullptr) {
    media->LogFrames(outputs.files.frameLog.Stream());
  }
  return media;
}

// The game's services for the run: its trace, its data folder and where its
// pictures and sounds are looked for.
void SetUpServices(Services& io, const CommandLine& line, const std::string& saveDir,
                   Outputs& outputs) {
  io.trace.file = outputs.files.trace.Stream();
  io.saveDir = saveDir;
  io.dataFiles = !line.verify;
  // The game's own folders first, then beside the program (a build), then
  // where an installation keeps them, wherever it was installed. The
  // desktop's icons are in share/icons beside bin/ or games/, or below the
  // prefix it was built for.
  const std::string programDir = ProgramFolder();
  io.assets.searchRoots = {".", programDir, programDir + "/../share/hatakebuster", HB_DATA_DIR};
  io.assets.iconRoots = {programDir + "/../share/icons", HB_ICON_DIR};
}

// The answer to the full-screen question: a replay asks none, but takes an
// answer given in advance.
FullScreenAnswer FullScreenAnswerOf(const CommandLine& line) {
  const bool replaying = !line.replayPath.empty();
  return line.headless || (replaying && line.answer == FullScreenAnswer::Ask)
             ? FullScreenAnswer::Windowed
             : line.answer;
}

// --link and --code: a device's step with the server instead of a game,
// which prints the code made or the name taken; 0 when done, 1 when not
// (said in one line).
int LinkDevice(const CommandLine& line, const OnlineFactory& makeOnline,
               const std::string& dataDir) {
  std::unique_ptr<OnlineClient> online =
      makeOnline ? makeOnline(line.onlineUrl, line.onlineName, dataDir) : nullptr;
  if (!online) {
    std::fprintf(stderr, "hatakebuster: this build plays offline only: no --link or --code\n");
    return kExitNotLinked;
  }
  // What was made or taken goes on stdout, for scripts and the page.
  std::string made;
  if (line.link ? !online->LinkCode(made)
                : !online->UseCode(line.linkCode, line.replaceToken, made))
    return kExitNotLinked;
  std::printf("%s\n", made.c_str());
  return 0;
}

// The online step before frame 0: the client for --online, which has
// registered and taken a ticket; nullptr offline. Online, the ticket gives
// the seed, and a replay then gives only the inputs.
std::unique_ptr<OnlineClient> StartOnline(const CommandLine& line, const OnlineFactory& makeOnline,
                                          const std::string& dataDir, std::uint32_t& seed,
                                          Replay& replay) {
  if (line.onlineUrl.empty()) return nullptr;
  if (!makeOnline) {
    std::fprintf(stderr, "hatakebuster: this build plays offline only: --online is ignored\n");
    return nullptr;
  }
  std::unique_ptr<OnlineClient> online = makeOnline(line.onlineUrl, line.onlineName, dataDir);
  if (online && line.daily) online->ChooseDaily();
  if (online && !line.race.empty()) online->ChooseRace(line.race);
  if (online && !online->StartSession(seed)) online.reset();
  if (online && !line.replayPath.empty()) replay.checks.clear();
  return online;
}

// The race step before frame 0: the raced run played up to its round, or
// nullptr (with one line) when there is none to follow.
std::unique_ptr<RaceGhost> StartRace(const CommandLine& line, const OnlineClient* online) {
  if (online == nullptr || online->Race() == nullptr) return nullptr;
  auto ghost = std::make_unique<RaceGhost>();
  std::string error;
  if (!ghost->Prepare(*online->Race(), error)) {
    std::fprintf(stderr, "hatakebuster: %s: %s: the round is played without it\n",
                 line.onlineUrl.c_str(), error.c_str());
    return nullptr;
  }
  return ghost;
}

// The program's part of each frame of the run loop: the player's input,
// frame skipping, the online client, the screenshots, presenting, and the
// window's events.
class ProgramFrames : public RunObserver {
 public:
  ProgramFrames(const CommandLine& line, Media& media, const Assets& assets, FramePicture picture,
                Outputs& outputs, OnlineClient* online, RaceGhost* ghost, ReplayRecorder& recorder)
      : line_(line),
        media_(media),
        assets_(assets),
        picture_(picture),
        outputs_(outputs),
        online_(online),
        ghost_(ghost),
        recorder_(recorder) {}

  const RawInput& LiveInput(std::int32_t) override {
    device_ = RawInput{};
    media_.ReadKeyboard(device_.keys);
    device_.pad = media_.ReadPad();
    return device_;
  }

  // A skipped frame runs its rules, sounds and saves, and reaches the same
  // state as a drawn one; a frame with a screenshot is always drawn.
  FramePicture Picture(std::int32_t frame) override {
    skipped_ = framesToSkip_ > 0 && !WantsScreenshot(line_, frame);
    if (framesToSkip_ > 0) --framesToSkip_;
    return skipped_ ? FramePicture::Skip : picture_;
  }

  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    if (ghost_ != nullptr) ghost_->Follow(sim);
    if (online_ != nullptr) StepOnline(sim, frame);
    if (!skipped_) {
      SaveScreenshots(media_, line_, frame, outputs_);
      media_.PresentFrame();
      framesToSkip_ = media_.FramesToSkip(kMostSkippedFrames);
    }
    return media_.PumpEvents() == 0;
  }

 private:
  // The online step after a frame: a round that has just ended is sent, and
  // the results screen shows what became of it.
  void StepOnline(const Simulation& sim, std::int32_t frame) {
    if (RoundJustEnded(roundEnd_, sim)) {
      recorder_.replay.end = frame;
      online_->SubmitRound(++roundsEnded_, sim.play.round.score, recorder_.replay);
    }
    if (picture_ == FramePicture::Draw && !skipped_ && ResultsShowOnlinePanel(sim)) {
      online_->ReadStatus(status_);
      DrawResultsOnlinePanel(status_, media_, assets_);
    }
    if (ghost_ != nullptr && picture_ == FramePicture::Draw && !skipped_) {
      DrawRaceLine(*ghost_, media_, assets_);
    }
  }

  const CommandLine& line_;
  Media& media_;
  const Assets& assets_;
  const FramePicture picture_;
  Outputs& outputs_;
  OnlineClient* const online_;
  RaceGhost* const ghost_;  // the raced run, or nullptr
  ReplayRecorder& recorder_;
  RawInput device_;
  bool skipped_ = false;
  int framesToSkip_ = 0;  // frames the loop is behind, to run without their picture
  RoundEndWatch roundEnd_;
  std::int32_t roundsEnded_ = 0;
  OnlineStatus status_;
};

// A replay alone in a window is watched: its viewer seeks, pauses and
// changes speed. One that is recorded, screenshot or played online again
// plays as any run.
bool WatchesReplay(const CommandLine& line) {
  return !line.replayPath.empty() && !line.headless && !line.verify && line.recordPath.empty() &&
         line.screenshots.empty() && line.onlineUrl.empty();
}

// The loop step: frame 0 to the run's end, unless the run was stopped
// before it began. One line for a replay left or a frame counter run out.
RunResult PlayLoop(Game& game, const CommandLine& line, const Replay* replay,
                   ReplayRecorder* recorder, bool stopped, ProgramFrames& frames) {
  game.sim.frame = 0;
  if (stopped || game.io.media.PumpEvents() != 0) return RunResult{RunEnd::Stopped, 0, 0, false};
  const RunResult run =
      WatchesReplay(line) ? WatchReplay(game, *replay) : RunLoop(game, {replay, recorder}, frames);
  if (run.end == RunEnd::Desync) {
    std::fprintf(stderr,
                 "hatakebuster: %s: the game went its own way at frame %d: its state "
                 "differs from the recording\n",
                 ShownWord(line.replayPath).c_str(), static_cast<int>(run.frame));
  }
  if (run.end == RunEnd::FrameLimit) {
    std::fprintf(stderr, "hatakebuster: the frame counter has run out: the game ends\n");
  }
  return run;
}

// The finish step: the media layer and the online client closed, then every
// output finished, each loss named. Returns the exit status.
int FinishRun(const CommandLine& line, Game& game, OnlineClient* online,
              const ReplayRecorder& recorder, const RunResult& run, Outputs& outputs) {
  const Simulation& sim = game.sim;
  const bool desync = run.end == RunEnd::Desync;
  game.io.media.MediaEnd();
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
    WriteStats(stdout, sim, run.framesBegun);
    if (const int lost = FinishOutput(stdout)) {
      ReportLostOutput(outputs, "standard output", "the stats were", lost);
    }
  }
  FinishRunOutput(outputs.files.trace, line.tracePath, "the trace was", outputs);
  FinishRunOutput(outputs.files.frameLog, line.frameLogPath, "the frame log was", outputs);
  if (desync) return kExitDesync;
  return outputs.lost ? kExitOutputLost : 0;
}

}  // namespace

bool RunNeedsMediaOrOnline(int argc, const char* const* argv) {
  CommandLine line;
  std::string error;
  return ParseCommandLine(argc, argv, line, error) && !line.help &&
         (WantsPictures(line) || !line.onlineUrl.empty());
}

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
  std::string saveDir;
  Outputs outputs;
  if (!OpenOutputs(line, saveDir, outputs)) return kExitBadInput;
  if (line.link || !line.linkCode.empty()) return LinkDevice(line, makeOnline, saveDir);
  // From here on a signal ends the run as closing the window does.
  StopSignals stopSignals;
  std::unique_ptr<Media> media = OpenMedia(line, makeMedia, outputs);
  auto game = std::make_unique<Game>(*media);
  SetUpServices(game->io, line, saveDir, outputs);
  std::uint32_t seed = replaying ? replay.seed : line.hasSeed ? line.seed : ClockSeed();
  // Online, the session is recorded (naming its rules) to be sent at each
  // round's end.
  std::unique_ptr<OnlineClient> online =
      StartOnline(line, makeOnline, game->io.saveDir, seed, replay);
  const std::unique_ptr<RaceGhost> ghost = StartRace(line, online.get());
  SeedRandom(game->sim.rng, seed);
  ReplayRecorder recorder;
  const bool recording = !line.recordPath.empty() || online != nullptr;
  if (recording) StartRecording(recorder, seed, online ? kRulesVersion : 0);

  const int started = StartUp(game->sim, game->io, FullScreenAnswerOf(line));
  if (started == -1) {
    std::fprintf(stderr, "hatakebuster: cannot start: %s\n", media->LastError());
    return kExitNoMedia;
  }
  if (ghost) PrepareRaceLine(*media, game->io.assets);
  ProgramFrames frames(line, *media, game->io.assets,
                       WantsPictures(line) ? FramePicture::Draw : FramePicture::Skip, outputs,
                       online.get(), ghost.get(), recorder);
  const RunResult run =
      PlayLoop(*game, line, replaying ? &replay : nullptr, recording ? &recorder : nullptr,
               started == kStartUpStopped, frames);
  return FinishRun(line, *game, online.get(), recorder, run, outputs);
}

}  // namespace hb
