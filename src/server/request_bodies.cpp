/*
 * Reads request bodies, the bearer header and typed codes or ids into plain values, checking type
 * and range before anything is used. The body parsers go through ParseObject, then pick fields
 * with WholeField and TextField, which write the error text the caller gets on false. Outputs may
 * be partly written when a parser fails, so they count only after true.
 */
#include "server/request_bodies.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace hb::server {
namespace {

using nlohmann::json;

bool ParseObject(const std::string& body, json& object, std::string& error) {
  // With exceptions off, malformed JSON gives a discarded value, which is not an object, so one
  // test covers both cases.
  object = json::parse(body, nullptr, false);
  if (!object.is_object()) {
    error = "the body is not a JSON object";
    return false;
  }
  return true;
}

bool WholeField(const json& object, const char* name, std::int64_t low, std::int64_t high,
                std::int64_t& value, std::string& error) {
  const auto it = object.find(name);
  // A number written as 1.0 is a float to the parser and is refused here.
  if (it == object.end() || !it->is_number_integer()) {
    error = std::string("\"") + name + "\" must be a whole number";
    return false;
  }
  // Unsigned numbers beyond int64 fail the range check below as well.
  if (it->is_number_unsigned() &&
      it->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    error = std::string("\"") + name + "\" is out of range";
    return false;
  }
  // Converted only after the check above: 18446744073709551615 would otherwise turn into -1 and
  // could pass a range that allows negatives.
  value = it->get<std::int64_t>();
  if (value < low || value > high) {
    error = std::string("\"") + name + "\" is out of range";
    return false;
  }
  return true;
}

bool TextField(const json& object, const char* name, std::string& value, std::string& error) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) {
    error = std::string("\"") + name + "\" must be a string";
    return false;
  }
  value = it->get<std::string>();
  // JSON may carry "\u0000", which PostgreSQL cannot store in text (and
  // SQLite would): refused alike whatever the database.
  if (value.find('\0') != std::string::npos) {
    error = std::string("\"") + name + "\" holds a NUL character (\\u0000)";
    return false;
  }
  return true;
}

}  // namespace

bool ParseTicketBody(const std::string& body, bool& daily, std::string& error) {
  daily = false;
  // An empty body is a plain ticket, so it must be accepted before the JSON parser, which would
  // refuse it.
  if (body.empty()) return true;
  json object;
  if (!ParseObject(body, object, error)) return false;
  const auto it = object.find("daily");
  if (it == object.end()) return true;
  if (!it->is_boolean()) {
    error = "\"daily\" must be true or false";
    return false;
  }
  daily = it->get<bool>();
  return true;
}

bool ParseTicketRace(const std::string& body, RaceChoice& race, std::string& error) {
  race = RaceChoice{};
  if (body.empty()) return true;
  json object;
  if (!ParseObject(body, object, error)) return false;
  const auto it = object.find("race");
  // A null race means the same as none: `kind` keeps its default.
  if (it == object.end() || it->is_null()) return true;
  constexpr const char* kRaceError = "\"race\" must be \"best\", \"leader\" or a run's id";
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    if (text == "best") {
      race.kind = RaceChoice::Kind::Best;
    } else if (text == "leader") {
      race.kind = RaceChoice::Kind::Leader;
    } else if (ParseId(text, race.run) && race.run > 0) {
      race.kind = RaceChoice::Kind::Run;
    } else {
      // ParseId may have left digits in `race.run` ("12a" leaves 12), but `kind` is still unset.
      error = kRaceError;
      return false;
    }
    return true;
  }
  // The upper bound is 18 nines, the largest id ParseId can read, so an id is accepted alike as a
  // number or a string. WholeField's own error is replaced by the one naming all three forms.
  if (!WholeField(object, "race", 1, 999999999999999999, race.run, error)) {
    error = kRaceError;
    return false;
  }
  race.kind = RaceChoice::Kind::Run;
  return true;
}

bool ParsePlayerBody(const std::string& body, std::string& name, std::string& error) {
  json object;
  return ParseObject(body, object, error) && TextField(object, "name", name, error);
}

bool ParseRunBody(const std::string& body, RunBody& run, std::string& error) {
  json object;
  if (!ParseObject(body, object, error)) return false;
  // Read as 64 bits because WholeField fills that type; the range given below makes the later cast
  // to 32 bits lossless.
  std::int64_t round = 0;
  constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
  if (!WholeField(object, "ticket", 1, std::numeric_limits<std::int64_t>::max(), run.ticket,
                  error) ||
      !WholeField(object, "round", 1, kInt32Max, round, error) ||
      !WholeField(object, "score", std::numeric_limits<std::int32_t>::min(), kInt32Max, run.score,
                  error) ||
      !TextField(object, "replay", run.replay, error)) {
    return false;
  }
  run.round = static_cast<std::int32_t>(round);
  return true;
}

std::optional<std::string> NormaliseLinkCode(const std::string& typed) {
  std::string code;
  for (char c : typed) {
    // Separators are skipped wherever they stand, so "AB CD-EF-GH" is read as "ABCDEFGH".
    if (c == '-' || c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // strchr also matches the terminating NUL of the alphabet, so a NUL in the input has to be
    // refused first.
    if (c == '\0' || std::strchr(kLinkCodeAlphabet, c) == nullptr) return std::nullopt;
    // Stops at the first symbol too many, so a long input never builds a long code.
    if (code.size() == kLinkCodeLength) return std::nullopt;
    code += c;
  }
  if (code.size() != kLinkCodeLength) return std::nullopt;
  return code;
}

bool ParseCodeBody(const std::string& body, std::string& code, std::string& error) {
  json object;
  std::string typed;
  if (!ParseObject(body, object, error) || !TextField(object, "code", typed, error)) return false;
  const std::optional<std::string> normal = NormaliseLinkCode(typed);
  if (!normal) {
    error = "\"code\" is not a code: 8 letters and digits, as ABCD-EFGH";
    return false;
  }
  code = *normal;
  return true;
}

bool ParseBearer(const std::string& header, std::string& token) {
  static const std::string kPrefix = "Bearer ";
  // The exact length, 7 for the prefix and 64 for the token, is settled first; the prefix must
  // match in case as well.
  if (header.size() != kPrefix.size() + 64 || header.compare(0, kPrefix.size(), kPrefix) != 0) {
    return false;
  }
  token = header.substr(kPrefix.size());
  for (const char c : token) {
    // Lowercase hex only: a token with capitals is refused, not converted.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool ParseId(const std::string& text, std::int64_t& id) {
  // Eighteen digits reach at most 999999999999999999, which fits in int64, so the loop cannot
  // overflow. Signs are refused, while "0" and leading zeros pass ("007" gives 7), so a caller
  // needing a positive id tests for it, as ParseTicketRace does.
  if (text.empty() || text.size() > 18) return false;
  id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

}  // namespace hb::server
