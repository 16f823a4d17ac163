#include "save/settings_file.h"

#include "game/services.h"
#include "save/data_file.h"

namespace hb {

void ReadSettingsFile(Settings& settings, const std::string& dir) {
  std::int32_t values[3] = {settings.seVolume, settings.bgmVolume, settings.seSet};
  ReadInt32File(dir + "/" + kSettingsFileName, values, 3);
  settings.seVolume = values[0];
  settings.bgmVolume = values[1];
  settings.seSet = values[2];
}

bool WriteSettingsFile(const Settings& settings, const std::string& dir) {
  const std::int32_t values[3] = {settings.seVolume, settings.bgmVolume, settings.seSet};
  return WriteInt32File(dir + "/" + kSettingsFileName, values, 3);
}

void ReadSettingsFile(Services& io, Settings& settings) { ReadSettingsFile(settings, io.saveDir); }

void WriteSettingsFile(Services& io, const Settings& settings) {
  if (WriteSettingsFile(settings, io.saveDir)) TraceEvent(io.trace, "save", "settings");
}

}  // namespace hb
