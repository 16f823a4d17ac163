// Replays: a run's seed and every change of its input, as a small text file,
// so that any run can be played again frame for frame.
//
//   hatakebuster-replay 2
//   seed 123456
//   0 check 1f0e33c2a9d2b3a4   # the game's state after frame 0
//   30 +down      # from loop frame 30 on, Down is down
//   45 -down
//   60 check 9a41c0e3f6b57d12
//   end 500       # the run ends after frame 500 has been presented
//
// Version 1 is the same without the check lines. Version 3 adds, after the
// first line, the version of the rules the run was played by:
//
//   hatakebuster-replay 3
//   rules 1
//   seed 123456
//   ...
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

// The checksum of the game's state after a frame (HashSimulation).
struct ReplayCheck {
  std::int32_t frame = 0;
  std::uint64_t hash = 0;
};

// The version of the game's rules: a run recorded by other rules replays
// differently. Raised whenever a rule, or anything the checksums cover, changes.
inline constexpr std::int32_t kRulesVersion = 1;

// A recording notes the state's checksum after every frame that is a whole
// multiple of this.
inline constexpr std::int32_t kReplayCheckPeriod = 60;

struct Replay {
  std::int32_t rules = 0;  // the rules version of a version 3 file; 0 when it names none
  std::uint32_t seed = 0;
  std::vector<ReplayEvent> events;
  std::vector<ReplayCheck> checks;  // in frame order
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
  std::size_t nextCheck = 0;
  bool changed = false;  // the last frame asked for had events
};

// The input of `frame`; frames must be asked for in increasing order.
// Most frames have no event and no check, which is told here, where the
// caller sees it; the rest is in ReplayEventsAt and ReplayCheckFrom.
const RawInput& ReplayEventsAt(ReplayCursor& cursor, std::int32_t frame);
inline const RawInput& ReplayInputAt(ReplayCursor& cursor, std::int32_t frame) {
  const std::vector<ReplayEvent>& events = cursor.replay->events;
  if (cursor.next < events.size() && events[cursor.next].frame <= frame) {
    return ReplayEventsAt(cursor, frame);
  }
  cursor.changed = false;
  return cursor.state;
}
// The recorded checksum of the state after `frame`, or nullptr when the
// replay has none for it; frames must be asked for in increasing order.
const ReplayCheck* ReplayCheckFrom(ReplayCursor& cursor, std::int32_t frame);
inline const ReplayCheck* ReplayCheckAt(ReplayCursor& cursor, std::int32_t frame) {
  const std::vector<ReplayCheck>& checks = cursor.replay->checks;
  if (cursor.nextCheck < checks.size() && checks[cursor.nextCheck].frame > frame) return nullptr;
  return ReplayCheckFrom(cursor, frame);
}

// Notes what the game sampled each frame, for writing out as a replay.
struct ReplayRecorder {
  Replay replay;
  RawInput last;
};

// A recording that names its rules version (rules != 0) is written as version 3.
void StartRecording(ReplayRecorder& recorder, std::uint32_t seed, std::int32_t rules = 0);
void RecordInput(ReplayRecorder& recorder, std::int32_t frame, const RawInput& raw);
void RecordCheck(ReplayRecorder& recorder, std::int32_t frame, std::uint64_t hash);
void WriteReplay(std::FILE* file, const Replay& replay);
// The same text as WriteReplay writes.
std::string ReplayText(const Replay& replay);

}  // namespace hb
