// Where the generated pictures and sounds are, and how to read them back.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hb_assets_test {

// The environment variable wins when it is set; otherwise the tests must be started from the build
// folder.
inline std::filesystem::path BuildDir() {
  const char* dir = std::getenv("HB_BUILD_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::current_path();
}

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

// Loads a picture and converts it to RGBA32 so pixels read the same way.
inline Surface LoadPicture(const std::filesystem::path& file) {
  // Gives null when loading or converting fails, so callers check before reading pixels. The
  // converted surface is a copy with its own pixels, and the raw one is freed on return.
  Surface raw(IMG_Load(file.string().c_str()));
  if (!raw) return nullptr;
  return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

struct Rgba {
  std::uint8_t r, g, b, a;
  bool IsKey() const { return r == 0 && g == 255 && b == 0; }
};

// Needs a surface from LoadPicture, four bytes a pixel in the order r, g, b, a, and x and y inside
// it. Rows are pitch bytes apart, which may be more than the width needs: with a pitch of 64,
// pixel (3, 2) starts at byte 2 * 64 + 4 * 3 = 140.
inline Rgba PixelAt(const SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
  return Rgba{p[0], p[1], p[2], p[3]};
}

struct Decoded {
  // Stays false unless the stream was decoded through to its end.
  bool ok = false;
  int channels = 0;
  long rate = 0;
  std::int64_t pcmTotal = 0;   // from the stream's last granule position
  std::vector<float> samples;  // first channel
  std::map<std::string, std::string> tags;
};

inline Decoded DecodeOgg(const std::filesystem::path& file) {
  Decoded d;
  OggVorbis_File vf;
  if (ov_fopen(file.string().c_str(), &vf) != 0) return d;
  const vorbis_info* info = ov_info(&vf, -1);
  d.channels = info->channels;
  d.rate = info->rate;
  d.pcmTotal = ov_pcm_total(&vf, -1);
  if (const vorbis_comment* vc = ov_comment(&vf, -1)) {
    for (int i = 0; i < vc->comments; ++i) {
      const std::string entry(vc->user_comments[i],
                              static_cast<std::size_t>(vc->comment_lengths[i]));
      // Split at the first equals sign, so a value may contain more of them. A repeated tag keeps
      // its last value, and an entry without the sign is dropped.
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) d.tags[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    // A negative count is a decoding error: the samples so far are returned with ok still false.
    if (n < 0) {
      ov_clear(&vf);
      return d;
    }
    if (n == 0) break;
    // The decoder owns the pcm buffers and reuses them, so the samples are copied out before the
    // next read. The count n is per channel.
    d.samples.insert(d.samples.end(), pcm[0], pcm[0] + n);
  }
  ov_clear(&vf);
  d.ok = true;
  return d;
}

}  // namespace hb_assets_test
