/*
 * Builds a complete 16-bit mono PCM WAV file in memory, header first, then writes it in one go and
 * reports failure on stderr and in the result.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "encoders.h"

namespace assetgen {

namespace {

// Low byte first, as RIFF wants: 44100 (0xAC44) in 4 bytes is 44 AC 00 00.
void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

bool WriteWav(const std::filesystem::path& file, const Wave& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string bytes = "RIFF";
  // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
  // header make 36.
  Put(bytes, 36 + dataBytes, 4);
  bytes += "WAVEfmt ";
  Put(bytes, 16, 4);         // format chunk size
  Put(bytes, 1, 2);          // PCM
  Put(bytes, 1, 2);          // mono
  Put(bytes, kRate, 4);      // sample rate
  Put(bytes, kRate * 2, 4);  // bytes per second
  Put(bytes, 2, 2);          // block align
  Put(bytes, 16, 2);         // bits per sample
  bytes += "data";
  Put(bytes, dataBytes, 4);
  for (float s : samples) {
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    // Going through 16 bits keeps the two's complement pattern: -1.0 becomes -32767, stored as 01
    // 80.
    Put(bytes, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))),
        2);
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "assetgen: cannot write %s\n", file.string().c_str());
  return static_cast<bool>(out);
}

}  // namespace assetgen
