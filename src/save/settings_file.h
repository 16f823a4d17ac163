// The three player settings and their file "system".
#pragma once

#include <string>

#include "save/saved_data.h"

namespace hb {

struct Game;

inline constexpr const char* kSettingsFileName = "system";

void ReadSettingsFile(Settings& settings, const std::string& dir);
bool WriteSettingsFile(const Settings& settings, const std::string& dir);

// The game's own calls: the settings of `game`, in its save directory, traced.
void ReadSettingsFile(Game& game);
void WriteSettingsFile(Game& game);

}  // namespace hb
