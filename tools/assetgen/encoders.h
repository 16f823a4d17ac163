// Writers for the two sound file formats the game reads.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "synth.h"

namespace assetgen {

using Tags = std::vector<std::pair<std::string, std::string>>;

// Mono Ogg Vorbis at the given VBR quality. The stream serial number is
// fixed, so the same samples always give the same bytes, and the last page's
// granule position is exactly the number of samples.
bool WriteOgg(const std::filesystem::path& file, const Wave& samples, float quality, int serial,
              const Tags& tags);
// Mono 16-bit PCM WAV.
bool WriteWav(const std::filesystem::path& file, const Wave& samples);

}  // namespace assetgen
