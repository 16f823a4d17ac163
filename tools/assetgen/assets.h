// The generator's top-level steps, each writing one family of files.
#pragma once

#include <filesystem>
#include <string>

#include "canvas.h"

namespace assetgen {

// graph/*.png and icons/<size>/hatakebuster.png.
bool WritePictures(const std::filesystem::path& buildDir);
// sound/*.ogg and sound/koukaon3_2.wav.
bool WriteSounds(const std::filesystem::path& buildDir);

// Saves one picture and reports a failure on stderr.
bool Save(const Canvas& c, const std::filesystem::path& file, PngKind kind);

}  // namespace assetgen
