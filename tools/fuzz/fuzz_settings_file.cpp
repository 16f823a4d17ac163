// libFuzzer target: the settings file "system" as the game reads and
// rewrites it. Any bytes read give the values the file covers and the
// defaults for the rest, unchecked; the settings written back are exactly
// their 12 bytes.
#include <cstdint>

#include "data_file_fuzz.h"
#include "save/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hb::fuzz;
  const std::string& folder = Folder();
  const std::string path = folder + "/" + hb::kSettingsFileName;
  WriteFile(path, data, size);

  hb::Settings settings;
  Require(hb::ReadSettingsFile(settings, folder).ok);
  const std::vector<std::int32_t> read = {settings.seVolume, settings.bgmVolume, settings.seSet};
  Require(read == Expected(data, size, {100, 100, 0}));

  Require(hb::WriteSettingsFile(settings, folder).ok);
  Require(ReadFile(path) == Encoded(read));
  return 0;
}
