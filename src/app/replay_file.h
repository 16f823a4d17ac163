// Replays: a run's seed and every change of its input, as a small text file,
// so that any run can be played again frame for frame.
//
//   hatakebuster-replay 1
//   seed 123456
//   30 +down      # from loop frame 30 on, Down is down
//   45 -down
//   end 500       # the run ends after frame 500 has been presented
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/input.h"

namespace hb {

// The inputs a replay can hold: ten keys, then the 28 pad bits.
inline constexpr int kReplayKeyCount = 10;
inline constexpr int kReplayInputCount = kReplayKeyCount + kPadBitCount;

struct ReplayEvent {
  std::int32_t frame = 0;
  std::int32_t input = 0;  // 0 .. kReplayInputCount - 1
  bool down = false;
};

struct Replay {
  std::uint32_t seed = 0;
  std::vector<ReplayEvent> events;
  std::int32_t end = 0;
};

// Parses replay text; on failure returns false with "name:line: what" in error.
bool ParseReplay(const std::string& text, const std::string& name, Replay& replay,
                 std::string& error);

// Walks a replay frame by frame, keeping the state of every input.
struct ReplayCursor {
  const Replay* replay = nullptr;
  std::size_t next = 0;
  RawInput state;
};

// The input of `frame`; frames must be asked for in increasing order.
const RawInput& ReplayInputAt(ReplayCursor& cursor, std::int32_t frame);

// Notes what the game sampled each frame, for writing out as a replay.
struct ReplayRecorder {
  Replay replay;
  RawInput last;
};

void StartRecording(ReplayRecorder& recorder, std::uint32_t seed);
void RecordInput(ReplayRecorder& recorder, std::int32_t frame, const RawInput& raw);
void WriteReplay(std::FILE* file, const Replay& replay);

}  // namespace hb
