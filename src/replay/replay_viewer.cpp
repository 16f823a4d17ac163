/*
 * Plays a replay on one live game and moves about in it by copying whole states. Step and SeekTo
 * both go through PlayNext, which picks the trace, data files and sound bank for the frame, runs
 * it and tests its check. Going back means restoring an earlier copy and playing silently up to
 * the target. The simulation, the replay cursor and the music record are copied together, because
 * they must all stand at the same frame.
 */
#include "replay/replay_viewer.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "game/asset_catalogue.h"
#include "replay/run_loop.h"
#include "round/round_timing.h"

namespace hb {
namespace {

SoundBank SilentBank(const SoundBank& sounds) {
  SoundBank silent = sounds;
  std::fill(std::begin(silent.seHandle), std::end(silent.seHandle), -1);
  std::fill(std::begin(silent.bgmHandle), std::end(silent.bgmHandle), -1);
  return silent;
}

}  // namespace

// The division bounds the number of states: an end of 500000 gives 500000 / 2047 + 1 = 245 frames
// apart, so 2041 states.
std::int32_t KeepPeriod(std::int32_t end) {
  return std::max(kViewerKeepPeriod, end / (kViewerMostKept - 1) + 1);
}

ReplayViewer::ReplayViewer(Game& game, const Replay& replay)
    : game_(game),
      period_(KeepPeriod(replay.end)),
      kept_(static_cast<std::size_t>(replay.end / period_ + 1)),
      cursor_{&replay, 0, {}},
      lastFrame_(replay.end),
      traceFile_(game.io.trace.file),
      dataFiles_(game.io.dataFiles),
      sounds_(game.io.assets.sounds),
      silent_(SilentBank(game.io.assets.sounds)) {
  // With slot 0 filled here, the search in SeekTo has a state to fall back on.
  kept_[0] = KeepNow();
}

ReplayViewer::Kept ReplayViewer::KeepNow() const {
  Kept kept{game_.sim, cursor_, {}, true};
  std::copy(std::begin(game_.io.music), std::end(game_.io.music), std::begin(kept.music));
  return kept;
}

void ReplayViewer::PlayNext(FramePicture picture, bool sound, bool keepBefore) {
  const std::int32_t frame = frame_ + 1;
  Simulation& sim = game_.sim;
  // The copy is taken before sim.frame and the cursor move on. With a period of 180, frame 360
  // fills slot 2 with the state after frame 359.
  if (frame % period_ == 0) {
    Kept& kept = kept_[static_cast<std::size_t>(frame / period_)];
    if (!kept.kept) kept = KeepNow();
  }
  if (keepBefore) {
    before_ = KeepNow();
  } else {
    // A copy left from an earlier frame would make Repaint draw the wrong picture.
    before_.kept = false;
  }
  const bool first = frame > reached_;
  Services& io = game_.io;
  io.trace.file = first ? traceFile_ : nullptr;
  io.dataFiles = first && dataFiles_;
  io.assets.sounds = sound ? sounds_ : silent_;
  sim.frame = frame;
  const RawInput& raw = ReplayInputAt(cursor_, frame);
  const FrameEnd frameEnd = RunFrame(sim, io, raw, picture);
  frame_ = frame;
  reached_ = std::max(reached_, frame);
  if (frameEnd == FrameEnd::Quit) {
    // From now on this is the last frame for Step and SeekTo too.
    lastFrame_ = frame;
    end_ = ViewerEnd::Quit;
  } else if (!CheckFrame(sim, &cursor_, nullptr, frame)) {
    lastFrame_ = frame;
    end_ = ViewerEnd::Desync;
  }
}

bool ReplayViewer::Step(FramePicture picture, bool sound) {
  if (frame_ >= lastFrame_) return false;
  PlayNext(picture, sound, true);
  return true;
}

void ReplayViewer::Restore(const Kept& kept) {
  game_.sim = kept.sim;
  cursor_ = kept.cursor;
  std::copy(std::begin(kept.music), std::end(kept.music), std::begin(game_.io.music));
  before_.kept = false;
}

void ReplayViewer::SeekTo(std::int32_t frame) {
  const std::int32_t target = std::clamp(frame, -1, lastFrame_);
  if (target == frame_) return;
  // The state kept before the frame that is nearest at or before the
  // target's, so that the target's own frame is played (and its picture can
  // be drawn again).
  std::size_t i = target >= 0 ? static_cast<std::size_t>(target / period_) : 0;
  while (i > 0 && !kept_[i].kept) --i;
  const std::int32_t from = static_cast<std::int32_t>(i) * period_ - 1;
  // With a period of 180 and a target of 400, from is 359. Standing at 500, the state is restored
  // and 360 to 400 are played; standing at 390, play just goes on.
  if (target < frame_ || from > frame_) {
    Restore(kept_[i]);
    frame_ = from;
  }
  while (frame_ < target - 1 && frame_ < lastFrame_) PlayNext(FramePicture::Skip, false, false);
  if (frame_ < target && frame_ < lastFrame_) PlayNext(FramePicture::Skip, false, true);
}

void ReplayViewer::Repaint() {
  if (!before_.kept || frame_ < 0) return;
  scratch_ = before_.sim;
  Services& io = game_.io;
  io.trace.file = nullptr;
  io.dataFiles = false;
  io.assets.sounds = silent_;
  scratch_.frame = frame_;
  // The frame is run a second time, so the music record is put back afterwards as it was.
  MusicPlaying music[kBgmCount];
  std::copy(std::begin(io.music), std::end(io.music), std::begin(music));
  RunFrame(scratch_, io, cursor_.state, FramePicture::Draw);
  std::copy(std::begin(music), std::end(music), std::begin(io.music));
}

void ReplayViewer::StopMusic() {
  // The handles come from sounds_, since the services may hold the silent bank at this point.
  for (const std::int32_t handle : sounds_.bgmHandle) game_.io.media.StopSound(handle);
}

void ReplayViewer::PlayMusic() {
  Services& io = game_.io;
  // The volumes the silent frames could not set; as everything played
  // again, untraced.
  io.trace.file = nullptr;
  io.assets.sounds = sounds_;
  ApplyVolumes(io, game_.sim.settings);
  for (int i = 0; i < kBgmCount; ++i) {
    const MusicPlaying& music = io.music[i];
    if (!music.on) continue;
    // Counted in 64 bits, as frames * 1000 can pass 32 bits. At 60 updates a second, 90 frames
    // give 1500 ms.
    const std::int64_t frames = static_cast<std::int64_t>(frame_) - music.since;
    const std::int64_t ms =
        std::clamp<std::int64_t>(frames * 1000 / kUpdatesPerSecond, 0, INT32_MAX);
    io.media.PlaySoundFrom(sounds_.bgmHandle[i], PlayMode::Loop, static_cast<int>(ms));
  }
}

}  // namespace hb
