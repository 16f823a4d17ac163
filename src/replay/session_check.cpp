#include "replay/session_check.h"

#include <memory>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "game/state_hash.h"
#include "media/null_media.h"
#include "replay/replay_file.h"

namespace hb {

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
  return "none";
}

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
  Simulation& sim = game->sim;
  Services& io = game->io;
  io.dataFiles = false;
  SeedRandom(sim.rng, replay.seed);
  if (StartUp(sim, io, FullScreenAnswer::Windowed) == -1) {
    return fail(SessionFault::Replay, "the game could not start");
  }
  ReplayCursor cursor{&replay, 0, {}};
  RoundEndWatch watch;
  std::int32_t roundsEnded = 0;
  constexpr std::int32_t kTimeCheckPeriod = 256;
  for (std::int32_t frame = 0; frame <= replay.end; ++frame) {
    sim.frame = frame;
    if (frame % kTimeCheckPeriod == 0 && limits.outOfTime && limits.outOfTime()) {
      return fail(SessionFault::CpuCap, "stopped at frame " + std::to_string(frame));
    }
    const RawInput& raw = ReplayInputAt(cursor, frame);
    const bool quit = RunFrame(sim, io, raw, FramePicture::Skip) == FrameEnd::Quit;
    if (quit) break;
    const ReplayCheck* check = ReplayCheckAt(cursor, frame);
    if (check != nullptr && check->hash != HashSimulation(sim)) {
      return fail(SessionFault::Checksum,
                  "the state differs from the recording at frame " + std::to_string(frame));
    }
    if (RoundJustEnded(watch, sim) && ++roundsEnded == round) {
      const RoundState& r = sim.play.round;
      result.roundEndFrame = frame;
      result.score = r.score;
      result.maxCombo = r.maxCombo;
      result.hitRate = r.hitRate;
      result.hitCount = r.hitCount;
      result.shotCount = r.shotCount;
    }
  }
  if (cursor.nextCheck < replay.checks.size()) {
    return fail(SessionFault::Checksum, "a check after the run's last frame");
  }
  if (result.roundEndFrame < 0) {
    return fail(SessionFault::Truncated, "round " + std::to_string(round) +
                                             " does not end inside the replay (" +
                                             std::to_string(roundsEnded) + " rounds end)");
  }
  return result;
}

}  // namespace hb
