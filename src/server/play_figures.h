// How a round was played (PlayStats) in JSON: its raw figures, as the
// verifier hands them to the server, and the same for people (per second
// and in milliseconds), as the API and the run page show them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "replay/play_stats.h"

namespace hb::server {

nlohmann::json PlayFigures(const PlayStats& stats);
// Throws nlohmann::json::exception for a field missing or of another type.
PlayStats ReadPlayFigures(const nlohmann::json& figures);

nlohmann::json PlayForPeople(const PlayStats& stats);
// The same as lines of a page: what, and its value with its unit.
std::vector<std::pair<std::string, std::string>> PlayLines(const PlayStats& stats);

}  // namespace hb::server
