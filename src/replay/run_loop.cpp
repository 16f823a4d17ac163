/*
 * Drives a game frame by frame and names the reason it ended. Each pass asks the observer, fetches
 * the input, records it, runs the frame, compares checksums and then reports to the observer. One
 * cursor serves both the inputs and the checks, so frames go through it strictly in order.
 */
#include "replay/run_loop.h"

#include "game/state_hash.h"
#include "round/idle_slots.h"

namespace hb {

bool RunObserver::BeforeFrame(std::int32_t) { return true; }

const RawInput& RunObserver::LiveInput(std::int32_t) {
  // Static, because the caller gets a reference that must outlive the call.
  static const RawInput kNoInput;
  return kNoInput;
}

FramePicture RunObserver::Picture(std::int32_t) { return FramePicture::Skip; }

bool CheckFrame(Simulation& sim, ReplayCursor* cursor, ReplayRecorder* recorder, std::int32_t frame,
                RandomNumbers* numbers) {
  const ReplayCheck* check = cursor != nullptr ? ReplayCheckAt(*cursor, frame) : nullptr;
  const bool recordCheck = recorder != nullptr && frame % kReplayCheckPeriod == 0;
  // Most frames leave here, which spares them the cost of hashing the state.
  if (check == nullptr && !recordCheck) return true;
  // The state's checksum, once for both the recording and the replay, of
  // the state with its idle slots caught up.
  CatchUpRound(sim.play);
  const std::uint64_t hash =
      numbers != nullptr ? HashSimulation(sim, *numbers) : HashSimulation(sim);
  if (recordCheck) RecordCheck(*recorder, frame, hash);
  return check == nullptr || check->hash == hash;
}

RunResult RunLoop(Game& game, const RunInputs& inputs, RunObserver& observer) {
  Simulation& sim = game.sim;
  const Replay* replay = inputs.replay;
  ReplayRecorder* recorder = inputs.recorder;
  ReplayCursor cursor{replay, 0, {}};
  RandomNumbers numbers;
  RunResult result;
  // Every way out of the loop goes through here, so sim.frame and checksLeft are set for each kind
  // of end.
  auto end = [&](RunEnd how, std::int32_t frame) {
    result.end = how;
    result.frame = frame;
    sim.frame = frame;
    result.checksLeft = replay != nullptr && cursor.nextCheck < replay->checks.size();
    return result;
  };
  for (std::int32_t frame = 0;; ++frame) {
    sim.frame = frame;
    if (!observer.BeforeFrame(frame)) return end(RunEnd::Stopped, frame);
    // Counted only once BeforeFrame has agreed: a run stopped before frame 256 has begun 256
    // frames, 0 to 255.
    ++result.framesBegun;
    const RawInput& raw =
        replay != nullptr ? ReplayInputAt(cursor, frame) : observer.LiveInput(frame);
    // Recorded before the frame runs, so the input of a frame that quits is in the recording too.
    if (recorder != nullptr) RecordInput(*recorder, frame, raw);
    // From the second frame on, a frame of the replay without events has
    // the input the last frame sampled: nothing else writes it.
    const FrameInput input =
        replay != nullptr && frame > 0 && !cursor.changed ? FrameInput::Same : FrameInput::New;
    // A frame that quits skips its check and AfterFrame; a replay's check for that frame then
    // counts as left.
    if (RunFrame(sim, game.io, raw, observer.Picture(frame), input) == FrameEnd::Quit) {
      return end(RunEnd::Quit, frame);
    }
    if (!CheckFrame(sim, replay != nullptr ? &cursor : nullptr, recorder, frame, &numbers)) {
      return end(RunEnd::Desync, frame);
    }
    if (!observer.AfterFrame(sim, frame)) return end(RunEnd::Closed, frame);
    if (replay != nullptr && frame >= replay->end) return end(RunEnd::ReplayEnd, frame);
    if (frame >= kLastLoopFrame) return end(RunEnd::FrameLimit, frame);
  }
}

}  // namespace hb
