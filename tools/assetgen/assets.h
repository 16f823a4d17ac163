// The generator's top-level steps, each writing one family of files.
#pragma once

#include <filesystem>
#include <string>

#include "canvas.h"

namespace assetgen {

// Every picture the game loads, under its name in game/asset_manifest.h,
// and the icons.
bool WritePictures(const std::filesystem::path& buildDir);
// Every sound the game loads, under its name in game/asset_manifest.h.
bool WriteSounds(const std::filesystem::path& buildDir);

// Saves one picture and reports a failure on stderr.
bool Save(const Canvas& c, const std::filesystem::path& file, PngKind kind);

}  // namespace assetgen
