/*
 * Decides whether a replay text is a faithful run and collects the figures of one of its rounds.
 * CheckSession first refuses what can be told from the text alone, then plays the rest through
 * RunLoop with a RoundWatch as observer. RoundWatch writes the round's figures straight into the
 * result while the run goes on to the replay's end, so a later fault can stand beside a score that
 * is already filled in. Callers must therefore look at the fault before they use the figures.
 */
#include "replay/session_check.h"

#include <memory>

#include "media/null_media.h"
#include "replay/replay_file.h"
#include "replay/run_loop.h"

namespace hb {

// The closing state can last several frames, so only the change from not ending to ending counts.
// The watch must see every frame in order, or it can miss that change.
bool RoundJustEnded(RoundEndWatch& watch, const Simulation& sim) {
  const bool ending = sim.scene.currentScene == ScenePlay &&
                      sim.scene.pendingScene == SceneResults && sim.scene.sceneChangeDelay > 0;
  const bool justEnded = ending && !watch.ending;
  watch.ending = ending;
  return justEnded;
}

const char* SessionFaultName(SessionFault fault) {
  switch (fault) {
    case SessionFault::None:
      return "none";
    case SessionFault::Replay:
      return "replay";
    case SessionFault::Version:
      return "version";
    case SessionFault::Checksum:
      return "checksum";
    case SessionFault::Truncated:
      return "truncated";
    case SessionFault::FrameCap:
      return "frame cap";
    case SessionFault::CpuCap:
      return "cpu cap";
  }
  // Reached only by a value outside the enum.
  return "none";
}

namespace {

// Watches the check's run: asks for the time every few hundred frames, and
// notes the figures of the round asked for at the frame that ends it.
class RoundWatch : public RunObserver {
 public:
  // Limits and result are held by reference, so both must outlive the watch.
  RoundWatch(std::int32_t round, const SessionLimits& limits, SessionCheck& result)
      : round_(round), limits_(limits), result_(result) {}

  bool BeforeFrame(std::int32_t frame) override {
    constexpr std::int32_t kTimeCheckPeriod = 256;
    // The clock is asked before frames 0, 256, 512 and so on; without an outOfTime function there
    // is no time limit.
    return frame % kTimeCheckPeriod != 0 || !limits_.outOfTime || !limits_.outOfTime();
  }

  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    // This comes before the test for the round's end, so that the frame closing the round is still
    // in its statistics. For round 2 it starts once one round has ended.
    if (roundsEnded == round_ - 1 && sim.scene.currentScene == ScenePlay) stats_.Watch(sim, frame);
    // The count goes up only when a round has just ended. Later rounds count on past round_ and
    // leave the figures alone.
    if (RoundJustEnded(watch_, sim) && ++roundsEnded == round_) {
      const RoundState& r = sim.play.round;
      result_.roundEndFrame = frame;
      result_.score = r.score;
      result_.maxCombo = r.maxCombo;
      result_.hitRate = r.hitRate;
      result_.hitCount = r.hitCount;
      result_.shotCount = r.shotCount;
      result_.play = stats_.Finish();
    }
    return true;
  }

  std::int32_t roundsEnded = 0;

 private:
  std::int32_t round_;
  const SessionLimits& limits_;
  SessionCheck& result_;
  RoundEndWatch watch_;
  PlayStatsCollector stats_;
};

}  // namespace

SessionCheck CheckSession(const std::string& text, std::int32_t round,
                          const SessionLimits& limits) {
  SessionCheck result;
  auto fail = [&](SessionFault fault, std::string detail) {
    result.fault = fault;
    result.detail = std::move(detail);
    return result;
  };
  Replay replay;
  std::string error;
  if (!ParseReplay(text, "replay", replay, error)) return fail(SessionFault::Replay, error);
  result.seed = replay.seed;
  result.rules = replay.rules;
  // Replays that name no rules version carry 0 and are refused here as well.
  if (replay.rules != kRulesVersion) {
    return fail(SessionFault::Version, "played by rules version " + std::to_string(replay.rules) +
                                           ", not " + std::to_string(kRulesVersion));
  }
  if (replay.end > limits.frameCap) {
    return fail(SessionFault::FrameCap, "the replay runs " + std::to_string(replay.end) +
                                            " frames, more than " +
                                            std::to_string(limits.frameCap));
  }
  // A recording checks every kReplayCheckPeriod-th frame; none may be left out.
  const std::size_t checkCount = static_cast<std::size_t>(replay.end / kReplayCheckPeriod) + 1;
  for (std::size_t i = 0; i < checkCount; ++i) {
    const std::int32_t frame = static_cast<std::int32_t>(i) * kReplayCheckPeriod;
    if (i >= replay.checks.size() || replay.checks[i].frame != frame) {
      return fail(SessionFault::Checksum, "no check for frame " + std::to_string(frame));
    }
  }
  if (round < 1) return fail(SessionFault::Truncated, "round numbers start at 1");

  NullMedia media;
  auto game = std::make_unique<Game>(media);
  game->io.dataFiles = false;
  // Seeding comes before StartUp, so that any number drawn while starting already follows the
  // replay's seed.
  SeedRandom(game->sim.rng, replay.seed);
  if (StartUp(game->sim, game->io, FullScreenAnswer::Windowed) == -1) {
    return fail(SessionFault::Replay, "the game could not start");
  }
  RoundWatch watch(round, limits, result);
  const RunResult run = RunLoop(*game, {&replay, nullptr}, watch);
  switch (run.end) {
    case RunEnd::Stopped:
      return fail(SessionFault::CpuCap, "stopped at frame " + std::to_string(run.frame));
    case RunEnd::Desync:
      return fail(SessionFault::Checksum,
                  "the state differs from the recording at frame " + std::to_string(run.frame));
    default:
      break;
  }
  // A run that quits early gets here: if it quits at frame 200 of 500, the check of frame 240 is
  // still waiting.
  if (run.checksLeft) return fail(SessionFault::Checksum, "a check after the run's last frame");
  // The frame is still -1 when the round asked for never closed.
  if (result.roundEndFrame < 0) {
    return fail(SessionFault::Truncated, "round " + std::to_string(round) +
                                             " does not end inside the replay (" +
                                             std::to_string(watch.roundsEnded) + " rounds end)");
  }
  return result;
}

}  // namespace hb
