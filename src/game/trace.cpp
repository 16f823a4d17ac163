/*
 * Prints an event as one text line led by the trace's frame, or nothing without a file.
 */
#include "game/trace.h"

namespace hb {

void TraceEvent(Trace& trace, const char* event, const char* arg) {
  if (trace.file == nullptr) return;
  // The cast gives %d an int, whatever type std::int32_t is.
  std::fprintf(trace.file, "%d %s %s\n", static_cast<int>(trace.frame), event, arg);
}

void TraceEventValue(Trace& trace, const char* event, const char* arg, std::int32_t value) {
  if (trace.file == nullptr) return;
  std::fprintf(trace.file, "%d %s %s %d\n", static_cast<int>(trace.frame), event, arg,
               static_cast<int>(value));
}

}  // namespace hb
