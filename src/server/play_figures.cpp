/*
 * Turns the raw figures of a run's play into JSON and back, and into units that people read. One
 * table of names and member pointers drives both writing and reading, so the two cannot disagree
 * on a name. The readable forms share the small helpers for milliseconds, rates and percentages,
 * which count 60 frames to a second and round down, so the JSON and the text lines give the same
 * numbers.
 */
#include "server/play_figures.h"

namespace hb::server {
namespace {

using nlohmann::json;

// Every raw figure by its name.
constexpr std::pair<const char*, std::int32_t PlayStats::*> kFigures[] = {
    {"frames", &PlayStats::frames},
    {"presses", &PlayStats::presses},
    {"peakPresses", &PlayStats::peakPresses},
    {"holds", &PlayStats::holds},
    {"shortestHold", &PlayStats::shortestHold},
    {"medianHold", &PlayStats::medianHold},
    {"hits", &PlayStats::hits},
    {"reactions", &PlayStats::reactions},
    {"medianReaction", &PlayStats::medianReaction},
    {"reactionP5", &PlayStats::reactionP5},
    {"firstChanceHits", &PlayStats::firstChanceHits},
};

// Widens before multiplying, since 32 bits would overflow beyond 2147483 frames. The fraction is
// cut: 7 frames give 116 ms.
std::int64_t Ms(std::int32_t frames) { return static_cast<std::int64_t>(frames) * 1000 / 60; }

// Tenths of presses a second over the round.
std::int64_t TenthsPerSecond(const PlayStats& s) {
  // Presses times 60 over frames is the rate, and another 10 makes it tenths: 250 presses in 3600
  // frames give 41, shown as 4.1. A round without frames gives 0 and avoids dividing by zero.
  return s.frames > 0 ? static_cast<std::int64_t>(s.presses) * 600 / s.frames : 0;
}

std::int64_t FirstChancePercent(const PlayStats& s) {
  // Rounded down, so 7 of 12 hits give 58; without hits the answer is 0.
  return s.hits > 0 ? static_cast<std::int64_t>(s.firstChanceHits) * 100 / s.hits : 0;
}

// Expects a number that is not negative, as the remainder would otherwise carry a minus sign after
// the point. 7 gives "0.7".
std::string Tenths(std::int64_t tenths) {
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

json PlayFigures(const PlayStats& stats) {
  json figures = json::object();
  for (const auto& [name, field] : kFigures) figures[name] = stats.*field;
  return figures;
}

PlayStats ReadPlayFigures(const json& figures) {
  PlayStats stats;
  // at() throws when a name is missing, and get() when the value is not a number, so half-read
  // figures are not returned. A name added to the table is therefore required of JSON written
  // before it, too.
  for (const auto& [name, field] : kFigures) stats.*field = figures.at(name).get<std::int32_t>();
  return stats;
}

json PlayForPeople(const PlayStats& s) {
  // Seconds are cut to tenths in whole numbers before the division to a double: 100 frames give
  // 16, then 1.6. The peak is already a count within one second and needs no conversion.
  return {{"seconds", static_cast<double>(static_cast<std::int64_t>(s.frames) * 10 / 60) / 10},
          {"presses", s.presses},
          {"pressesPerSecond", static_cast<double>(TenthsPerSecond(s)) / 10},
          {"peakPressesPerSecond", s.peakPresses},
          {"holds", s.holds},
          {"shortestHoldMs", Ms(s.shortestHold)},
          {"medianHoldMs", Ms(s.medianHold)},
          {"hits", s.hits},
          {"reactions", s.reactions},
          {"medianReactionMs", Ms(s.medianReaction)},
          {"reactionP5Ms", Ms(s.reactionP5)},
          {"firstChanceHits", s.firstChanceHits},
          {"firstChancePercent", FirstChancePercent(s)}};
}

// Pairs of label and text in the order PlayPart prints them on a run's page. They are plain text,
// and the page escapes them.
std::vector<std::pair<std::string, std::string>> PlayLines(const PlayStats& s) {
  return {
      {"Presses a second", Tenths(TenthsPerSecond(s)) + " on average, " +
                               std::to_string(s.peakPresses) + " at most in one second"},
      {"Key holds", std::to_string(Ms(s.shortestHold)) + " ms shortest, " +
                        std::to_string(Ms(s.medianHold)) + " ms typical (median, of " +
                        std::to_string(s.holds) + ")"},
      {"Reaction", std::to_string(Ms(s.medianReaction)) + " ms median, " +
                       std::to_string(Ms(s.reactionP5)) + " ms at the 5th percentile (of " +
                       std::to_string(s.reactions) + " hits)"},
      {"First chances", std::to_string(FirstChancePercent(s)) + " % of " + std::to_string(s.hits) +
                            " hits fired on the first frame a hit became possible"},
  };
}

}  // namespace hb::server
