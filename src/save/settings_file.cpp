/*
 * Carries the three settings between the Settings struct and a file of three bare integers. The
 * file has no labels, so position alone says which value is which, and reading and writing must
 * use the same order.
 */
#include "save/settings_file.h"

#include "game/services.h"
#include "save/data_file.h"

namespace hb {

DataFileResult ReadSettingsFile(Settings& settings, const std::string& dir) {
  // Starting from the current settings means that values a short file lacks keep what they were.
  // After a failed read the copies below change nothing.
  std::int32_t values[3] = {settings.seVolume, settings.bgmVolume, settings.seSet};
  const DataFileResult result = ReadInt32File(dir, kSettingsFileName, values, 3);
  settings.seVolume = values[0];
  settings.bgmVolume = values[1];
  settings.seSet = values[2];
  return result;
}

DataFileResult WriteSettingsFile(const Settings& settings, const std::string& dir) {
  const std::int32_t values[3] = {settings.seVolume, settings.bgmVolume, settings.seSet};
  return WriteInt32File(dir, kSettingsFileName, values, 3);
}

void ReadSettingsFile(Services& io, Settings& settings) {
  if (!io.dataFiles) return;
  ReportDataFileResult(io.saveDir, kSettingsFileName, "not read, the settings keep their defaults",
                       ReadSettingsFile(settings, io.saveDir));
}

void WriteSettingsFile(Services& io, const Settings& settings) {
  // The event is traced even though nothing is written, so a run without data files still shows
  // the save.
  if (!io.dataFiles) {
    TraceEvent(io.trace, "save", "settings");
    return;
  }
  const DataFileResult result = WriteSettingsFile(settings, io.saveDir);
  if (result) TraceEvent(io.trace, "save", "settings");
  ReportDataFileResult(io.saveDir, kSettingsFileName, "the settings were not saved", result);
}

}  // namespace hb
