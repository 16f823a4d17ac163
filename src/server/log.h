// The server's log: one line on stderr for each thing that happened, so that
// the journal (or a grep) never sees half an event. Messages from elsewhere
// (libpq's span several lines) are joined into one.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace hb::server {

// `text` on one line: each run of line breaks (and the blanks around them)
// becomes " / ", other control characters a space; no break at either end.
inline std::string OneLine(std::string_view text) {
  auto trim = [](std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  };
  std::string line;
  bool broken = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      broken = true;
      continue;
    }
    const bool blank = c == ' ' || c == '\t';
    if (blank && (broken || line.empty())) continue;
    if (broken) {
      trim(line);
      if (!line.empty()) line += " / ";
      broken = false;
    }
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  trim(line);
  return line;
}

// Writes "hatakebuster-server: " and the formatted message as one line on
// stderr, in one write.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
LogLine(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  const std::string line = "hatakebuster-server: " + OneLine(buffer) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace hb::server
