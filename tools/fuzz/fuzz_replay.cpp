// libFuzzer target: the replay parser. Whatever the text, parsing ends with a
// replay or a one-line message of readable length; a replay that parses
// writes back to text that parses to the same replay, and can be walked
// frame by frame.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replay/replay_file.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

bool SameEvents(const hb::Replay& a, const hb::Replay& b) {
  if (a.seed != b.seed || a.end != b.end || a.events.size() != b.events.size() ||
      a.checks.size() != b.checks.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    const hb::ReplayEvent& x = a.events[i];
    const hb::ReplayEvent& y = b.events[i];
    if (x.frame != y.frame || x.input != y.input || x.down != y.down) return false;
  }
  for (std::size_t i = 0; i < a.checks.size(); ++i) {
    if (a.checks[i].frame != b.checks[i].frame || a.checks[i].hash != b.checks[i].hash) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  hb::Replay replay;
  std::string error;
  if (!hb::ParseReplay(text, "fuzz.txt", replay, error)) {
    // One line, of readable length, whatever the input held.
    Require(error.rfind("fuzz.txt:", 0) == 0);
    Require(error.size() < 300);
    for (const char c : error) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  for (const hb::ReplayEvent& e : replay.events) {
    Require(e.frame >= 0 && e.input >= 0 && e.input < hb::kReplayInputCount);
  }

  char* written = nullptr;
  std::size_t length = 0;
  std::FILE* file = open_memstream(&written, &length);
  Require(file != nullptr);
  hb::WriteReplay(file, replay);
  std::fclose(file);
  hb::Replay again;
  const bool parsed = hb::ParseReplay(std::string(written, length), "again.txt", again, error);
  std::free(written);
  Require(parsed);
  Require(SameEvents(replay, again));

  // Walked in frame order, every event and check is met once.
  hb::ReplayCursor cursor{&replay, 0, {}};
  std::size_t checksSeen = 0;
  std::int32_t last = -1;
  for (const hb::ReplayEvent& e : replay.events) {
    if (e.frame == last) continue;
    last = e.frame;
    hb::ReplayInputAt(cursor, e.frame);
  }
  Require(cursor.next == replay.events.size());
  hb::ReplayCursor checks{&replay, 0, {}};
  for (const hb::ReplayCheck& c : replay.checks) {
    if (hb::ReplayCheckAt(checks, c.frame) != nullptr) ++checksSeen;
  }
  Require(checksSeen == replay.checks.size());
  return 0;
}
