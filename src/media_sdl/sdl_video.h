// Drawing for the SDL media layer: the 640x480 target, the drawing state
// (blend, brightness, color key, clear color), filled shapes and images.
// The renderer and its target are made elsewhere (sdl_window.cpp for a
// window, a software renderer on a surface when headless).
#pragma once

#include <SDL.h>

#include <vector>

#include "media/media.h"

namespace hb::sdl {

class Canvas {
 public:
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() { Close(); }

  void Open(SDL_Renderer* renderer);
  void Close();  // frees every image (the renderer stays)

  void SetClearColor(int r, int g, int b);
  void Clear();
  void SetBlend(BlendMode mode, int value);
  void SetBrightness(int r, int g, int b);
  void FillBox(int x1, int y1, int x2, int y2, Color color);
  void FillCircle(int cx, int cy, int radius, Color color);

  void SetTransparentColor(int r, int g, int b);
  int LoadImage(const char* path);
  int LoadImageStrip(const char* path, int count, int across, int down, int w, int h, int* out);
  int ShowImageFile(const char* path, int x, int y, bool transparent);
  void DrawImage(int x, int y, int image, bool transparent);
  void DrawImageCentered(int x, int y, double scale, double angle, int image, bool transparent,
                         bool flip);

  // The color a drawing call uses: color x brightness / 255.
  SDL_Color Modulated(Color color) const;
  // The opacity of this drawing state: 255 in mode None, else the value.
  Uint8 Alpha() const { return mode_ == BlendMode::Alpha ? static_cast<Uint8>(value_) : 255; }

  // The current target as 640x480 RGB24 rows; false on failure.
  bool ReadPixels(unsigned char* rgb);
  bool SaveScreenshot(const char* path);

 private:
  struct Image {
    SDL_Texture* keyed = nullptr;   // the color key as alpha 0, the file's own alpha
    SDL_Texture* opaque = nullptr;  // every alpha 255; null when `keyed` already is
    int w = 0;
    int h = 0;
  };
  // Textures from an ARGB8888 surface: the key applied (if any), and an opaque copy.
  bool MakeImage(SDL_Surface* argb, Image& image);
  SDL_Surface* LoadArgb(const char* path);
  const Image* Find(int image) const;
  void Draw(const Image& image, const SDL_Rect& dst, bool transparent, double angle, bool flip);
  void FreeImage(Image& image);

  SDL_Renderer* renderer_ = nullptr;
  SDL_Color clear_{0, 0, 0, 255};
  BlendMode mode_ = BlendMode::None;
  int value_ = 255;
  int brightR_ = 255, brightG_ = 255, brightB_ = 255;
  bool keyed_ = false;
  Uint32 keyRgb_ = 0;  // 0xRRGGBB
  std::vector<Image> images_;
  std::vector<int> circleRows_;  // half-widths, reused between calls
  std::vector<SDL_Rect> circleSpans_;
};

}  // namespace hb::sdl
