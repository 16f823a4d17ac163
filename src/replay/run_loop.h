// The loop of a run, the one every run of the game goes through: frame
// after frame from 0, each frame's input (from a replay, or from the
// player), the frame itself, the recording of its input and of its state's
// checksum, and the test of its state against the checksum the replay holds
// for it. Play, --replay, --verify and the score server's check of a
// session all run it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "replay/replay_file.h"

namespace hb {

// Loop frames are counted in signed 32 bits: a run ends after this frame (at
// 60 frames a second, after more than a year), so that neither the frame nor
// the count of frames begun can overflow.
inline constexpr std::int32_t kLastLoopFrame = INT32_MAX - 1;

// What the loop asks of the run around it, frame by frame.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // Before `frame` begins; false stops the run there.
  virtual bool BeforeFrame(std::int32_t frame);
  // The player's input of `frame`, in a run that no replay gives input to.
  virtual const RawInput& LiveInput(std::int32_t frame);
  // Whether `frame` paints its picture.
  virtual FramePicture Picture(std::int32_t frame);
  // After `frame` has run and its state has passed the replay's checksum;
  // false ends the run after it.
  virtual bool AfterFrame(const Simulation& sim, std::int32_t frame) = 0;
};

// The input and the checks of a run, and what notes it down.
struct RunInputs {
  const Replay* replay = nullptr;  // nullptr: the observer gives the input
  ReplayRecorder* recorder = nullptr;
};

enum class RunEnd {
  Stopped,     // BeforeFrame stopped the run before `frame`
  Quit,        // `frame` quit (Escape, or the title's Quit)
  Desync,      // the state after `frame` differs from the replay's checksum
  Closed,      // AfterFrame ended the run after `frame`
  ReplayEnd,   // `frame` was the replay's last
  FrameLimit,  // `frame` was kLastLoopFrame
};

struct RunResult {
  RunEnd end = RunEnd::Closed;
  std::int32_t frame = 0;        // the frame the run ended at
  std::int32_t framesBegun = 0;  // frames whose rules began
  bool checksLeft = false;       // the replay holds checks of frames never reached
};

struct RandomNumbers;

// The checks after `frame` has run: the state's checksum tested against the
// replay's check of that frame (cursor, nullptr when no replay gives input)
// and noted in the recording (nullptr: none) on every kReplayCheckPeriod-th
// frame. The cursor must be asked about every frame in order. false: the
// state differs from the replay's. `numbers` (nullptr: none) keeps the
// generator's numbers from one check of the run to the next.
bool CheckFrame(Simulation& sim, ReplayCursor* cursor, ReplayRecorder* recorder, std::int32_t frame,
                RandomNumbers* numbers = nullptr);

// Runs the game from frame 0 until the run ends. sim.frame is each frame's
// number while it runs, and the frame the run ended at afterwards. A
// recording notes every frame's input, and the state's checksum after every
// kReplayCheckPeriod-th frame.
RunResult RunLoop(Game& game, const RunInputs& inputs, RunObserver& observer);

}  // namespace hb
