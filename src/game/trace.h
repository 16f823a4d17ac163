// The event trace of a run (--trace): sounds, volumes, scenes and saves,
// one line each, for replays that engineers compare line by line.
#pragma once

#include <cstdint>
#include <cstdio>

namespace hb {

struct Trace {
  std::FILE* file = nullptr;  // nullptr: no trace
  // The loop frame the lines are stamped with, -1 during start-up; the frame
  // loop moves it on.
  std::int32_t frame = -1;
};

void TraceEvent(Trace& trace, const char* event, const char* arg);
void TraceEventValue(Trace& trace, const char* event, const char* arg, std::int32_t value);

}  // namespace hb
