// The three player settings and their file "system".
#pragma once

#include <string>

#include "game/saved_data.h"
#include "save/data_file.h"

namespace hb {

struct Services;

inline constexpr const char* kSettingsFileName = "system";

DataFileResult ReadSettingsFile(Settings& settings, const std::string& dir);
DataFileResult WriteSettingsFile(const Settings& settings, const std::string& dir);

// The game's own calls: in the save folder of `io`; a save that was written
// is traced, a file that could not be read or written is named in one line
// on stderr.
void ReadSettingsFile(Services& io, Settings& settings);
void WriteSettingsFile(Services& io, const Settings& settings);

}  // namespace hb
