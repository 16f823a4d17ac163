// Helpers for the SDL media-layer tests: a headless media layer, a scratch
// directory, fixture files written on the spot and a pixel read-back
// through SaveScreenshot.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/media.h"
#include "media_sdl/sdl_media.h"
#include "support/scratch_dir.h"
#include "support/screenshot_file.h"

namespace hb::testing {

// Writes the image, sound and raw files that tests load, starts and ends a headless media layer
// around each test, and puts changed environment variables back. The writers report failure
// through their bool result and leave it to the caller to fail the test. Shot goes the other way:
// it saves the target to a PNG and loads that into a Picture, whose At gives an Rgb that a test
// can compare and print.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Writes a PNG of w x h pixels, colors given row by row as 0xRRGGBB.
inline bool WritePng(const std::string& path, int w, int h, const std::vector<std::uint32_t>& rgb) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
  if (s == nullptr) return false;
  for (int y = 0; y < h; ++y) {
    // Rows are found through pitch, because SDL may pad them beyond w * 3 bytes. rgb must hold at
    // least w * h colors.
    auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = rgb[static_cast<std::size_t>(y * w + x)];
      // The casts keep the low byte of each shift: 0xFF8000 is stored as 255, 128, 0.
      row[x * 3 + 0] = static_cast<std::uint8_t>(c >> 16);
      row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
      row[x * 3 + 2] = static_cast<std::uint8_t>(c);
    }
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

inline bool WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // since buffered bytes may only reach the disk here.
  return std::fclose(f) == 0 && ok;
}

// A 16-bit PCM WAV file from interleaved samples.
inline bool WriteWav(const std::string& path, int rate, int channels,
                     const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  // WAV numbers are little-endian, so the low byte goes first whatever the machine's own order:
  // 22050 (0x5622) becomes 22 56 00 00.
  auto put32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&out](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&out](const char* t) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36. 2205 mono samples are 4410 data bytes, giving 4446.
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(static_cast<std::uint16_t>(channels));
  put32(static_cast<std::uint32_t>(rate));
  put32(static_cast<std::uint32_t>(rate * channels * 2));
  put16(static_cast<std::uint16_t>(channels * 2));
  put16(16);
  tag("data");
  put32(dataBytes);
  for (std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
  return WriteBytes(path, out.data(), out.size());
}

// The 640x480 picture as SaveScreenshot writes it.
class Picture {
 public:
  bool Load(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return false;
    // At reads three bytes a pixel, so whatever format the PNG was loaded in is brought to RGB24
    // first.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) return false;
    w_ = rgb->w;
    h_ = rgb->h;
    pixels_.resize(static_cast<std::size_t>(w_ * h_ * 3));
    for (int y = 0; y < h_; ++y) {
      // Copying row by row drops the surface's padding; At relies on rows lying exactly w_ * 3
      // bytes apart.
      std::memcpy(pixels_.data() + y * w_ * 3,
                  static_cast<std::uint8_t*>(rgb->pixels) + y * rgb->pitch,
                  static_cast<std::size_t>(w_ * 3));
    }
    SDL_FreeSurface(rgb);
    return true;
  }
  int width() const { return w_; }
  int height() const { return h_; }
  // x and y must lie inside the picture. In one 640 wide, At(2, 1) reads from byte (640 + 2) * 3 =
  // 1926.
  Rgb At(int x, int y) const {
    const std::uint8_t* p = pixels_.data() + (y * w_ + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  }

 private:
  int w_ = 0, h_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Sets environment variables for the life of the object.
class ScopedEnv {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // name is kept as a bare pointer, so it must outlive this object; a string literal does.
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    unsetenv(name);
  }
  ~ScopedEnv() {
    // Undone newest first, so a name changed twice ends with the value it had before the first
    // change.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    // Tells a variable that was unset from one that was set but empty.
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

class HeadlessMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SdlMediaOptions options;
    options.headless = true;
    media = CreateSdlMedia(options);
    ASSERT_EQ(media->MediaInit(), 0) << media->LastError();
  }
  // GoogleTest calls this even when the ASSERT in SetUp failed, so MediaEnd also runs after a
  // failed MediaInit.
  void TearDown() override {
    if (media) media->MediaEnd();
  }
  // Reads the target back through SaveScreenshot.
  Picture Shot() {
    Picture picture;
    const std::string path = dir.File("shot.png");
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure to
    // load, the caller gets a 0 x 0 picture, which has no pixel to read.
    EXPECT_TRUE(SaveScreenshotFile(*media, path));
    EXPECT_TRUE(picture.Load(path));
    return picture;
  }
  void ClearTo(int r, int g, int b) {
    media->SetClearColor(r, g, b);
    media->ClearScreen();
  }

  // Declared before media so that it is destroyed after it.
  ScratchDir dir;
  std::unique_ptr<Media> media;
};

}  // namespace hb::testing
