// The server's log: one line on stderr for each thing that happened, so that
// the journal (or a grep) never sees half an event. Messages from elsewhere
// (libpq's span several lines) are joined into one.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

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

// How lines are written (--log-format): "hatakebuster-server: " and the
// message, or one JSON object a line with the time, the level, the event,
// the message and the event's fields.
enum class LogFormat { Text, Json };
void SetLogFormat(LogFormat format);
LogFormat CurrentLogFormat();

// A field of an event: a number, or a text (escaped in JSON).
struct LogField {
  LogField(std::string_view k, std::string_view text) : key(k), value(text) {}
  LogField(std::string_view k, const char* text) : key(k), value(text) {}
  LogField(std::string_view k, const std::string& text) : key(k), value(text) {}
  template <typename Number>
  requires std::is_arithmetic_v<Number> LogField(std::string_view k, Number n)
      : key(k), value(std::to_string(n)), number(true) {}
  std::string_view key;
  std::string value;
  bool number = false;
};

// One line on stderr in one write: `message` as text, or the JSON object of
// `level` ("info", "warning", "error"), `event` and `fields`.
void LogEvent(const char* level, const char* event, std::string_view message,
              std::initializer_list<LogField> fields = {});

// Writes the formatted message as one line (an event "error" in JSON).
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
  LogEvent("error", "error", buffer);
}

}  // namespace hb::server
