// A screenshot written straight to a file, for tests that look at pictures.
#pragma once

#include <cstdio>
#include <string>

#include "media/media.h"
#include "system/files.h"

namespace hb::testing {

inline bool SaveScreenshotFile(Media& media, const std::string& path) {
  std::FILE* file = OpenFile(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool saved = media.SaveScreenshot(file);
  return std::fclose(file) == 0 && saved;
}

}  // namespace hb::testing
