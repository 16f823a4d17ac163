// A fresh game on a logging media layer, driven frame by frame, with its
// event trace kept in memory and its saved files in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "support/captured_text.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"
#include "support/test_handles.h"

namespace hb::testing {

class ScreenHarness {
 public:
  FakeMedia media;
  Game game{media};
  Simulation& sim = game.sim;
  Services& io = game.io;

  ScreenHarness() {
    io.trace.file = trace_.File();
    io.saveDir = scratch_.Path();
    GiveTestHandles(io.assets);
  }
  ~ScreenHarness() { io.trace.file = nullptr; }
  ScreenHarness(const ScreenHarness&) = delete;
  ScreenHarness& operator=(const ScreenHarness&) = delete;

  // One frame with these keys down and every other key up; the media log
  // then holds this frame's calls only. The first frame is frame 0.
  FrameEnd Frame(std::initializer_list<int> keys = {}) {
    RawInput raw;
    for (int k : keys) raw.keys[k] = 1;
    sim.frame += 1;
    media.Clear();
    return RunFrame(sim, io, raw);
  }

  // The media log of one drawing of the simulation as it stands, on its own.
  using DrawFunction = void (*)(const Simulation&, Media&, const Assets&);
  const std::vector<std::string>& Draw(DrawFunction draw) {
    media.Clear();
    draw(sim, media, io.assets);
    return media.log;
  }

  // Trace lines written since the last call that begin with one of the
  // given events ("play", "stop", "save", ...); every line when none given.
  std::vector<std::string> TakeTrace(std::initializer_list<const char*> events = {}) {
    const std::string text = trace_.Text();
    std::vector<std::string> lines;
    std::string line;
    for (; traceRead_ < text.size(); ++traceRead_) {
      if (text[traceRead_] != '\n') {
        line += text[traceRead_];
        continue;
      }
      if (Wanted(line, events)) lines.push_back(line);
      line.clear();
    }
    return lines;
  }

 private:
  static bool Wanted(const std::string& line, std::initializer_list<const char*> events) {
    if (events.size() == 0) return true;
    const std::string event = line.substr(line.find(' ') + 1);
    for (const char* e : events) {
      const std::string prefix = std::string(e) + " ";
      if (event.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

  ScratchDir scratch_;
  CapturedText trace_;
  std::size_t traceRead_ = 0;
};

// "<frame> play <sound>" and the like, as the trace writes them.
inline std::string TraceLine(std::int32_t frame, const char* event, const char* arg) {
  return std::to_string(frame) + " " + event + " " + arg;
}

// Where `line` first stands in `log`, or -1 when it is not there.
inline int FindLine(const std::vector<std::string>& log, const std::string& line) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == line) return static_cast<int>(i);
  }
  return -1;
}

// Whether every line of `lines` is in `log`, each after the one before.
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& log,
                                          const std::vector<std::string>& lines) {
  std::size_t from = 0;
  for (const std::string& line : lines) {
    std::size_t i = from;
    while (i < log.size() && log[i] != line) ++i;
    if (i == log.size()) {
      return ::testing::AssertionFailure()
             << "\"" << line << "\" missing" << (from > 0 ? " after the lines before it" : "");
    }
    from = i + 1;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace hb::testing
