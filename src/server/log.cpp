/*
 * Turns one event into one line and writes it to stderr, as plain text or as a JSON object. The
 * format is a single process-wide setting, read anew for each event. Text lines carry only the
 * message; time, level, event name and fields appear in JSON alone.
 */
#include "server/log.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

namespace hb::server {
namespace {

std::atomic<LogFormat> logFormat{LogFormat::Text};

// The time as RFC 3339 in UTC, to the millisecond.
std::string Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace

void SetLogFormat(LogFormat format) { logFormat = format; }
LogFormat CurrentLogFormat() { return logFormat; }

void LogEvent(const char* level, const char* event, std::string_view message,
              std::initializer_list<LogField> fields) {
  std::string line;
  if (logFormat == LogFormat::Json) {
    nlohmann::ordered_json object = {
        {"time", Now()}, {"level", level}, {"event", event}, {"message", OneLine(message)}};
    for (const LogField& field : fields) {
      const std::string key(field.key);
      // A number arrives as text and is parsed back so that JSON shows it unquoted: "42" becomes
      // 42, while a text field "42" stays a string.
      if (field.number) {
        object[key] = nlohmann::ordered_json::parse(field.value, nullptr, false);
      } else {
        object[key] = field.value;
      }
    }
    // dump() escapes every control character, and bytes that are not
    // UTF-8 become U+FFFD, so the object is always one line.
    line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  } else {
    line = "hatakebuster-server: " + OneLine(message) + "\n";
  }
  // The finished line goes out in one call, so lines from several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace hb::server
