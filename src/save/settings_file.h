// The three player settings and their file "system".
#pragma once

#include <string>

#include "game/saved_data.h"

namespace hb {

struct Services;

inline constexpr const char* kSettingsFileName = "system";

void ReadSettingsFile(Settings& settings, const std::string& dir);
bool WriteSettingsFile(const Settings& settings, const std::string& dir);

// The game's own calls: in the save folder of `io`; a save that was written
// is traced.
void ReadSettingsFile(Services& io, Settings& settings);
void WriteSettingsFile(Services& io, const Settings& settings);

}  // namespace hb
