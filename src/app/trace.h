// The event trace of a run (--trace): sounds, volumes, scenes and saves,
// one line each, for replays that engineers compare line by line.
#pragma once

#include <cstdint>
#include <cstdio>

namespace hb {

struct Trace {
  std::FILE* file = nullptr;  // nullptr: no trace
};

void TraceEvent(Trace& trace, std::int32_t frame, const char* event, const char* arg);
void TraceEventValue(Trace& trace, std::int32_t frame, const char* event, const char* arg,
                     std::int32_t value);

}  // namespace hb
