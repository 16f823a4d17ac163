// Drawing for the SDL media layer: the 640x480 target, the drawing state
// (blend, brightness, color key, clear color), filled shapes and images.
// The renderer and its target are made elsewhere (sdl_window.cpp for a
// window with a graphics processor, a software renderer on a surface of the
// media layer's own otherwise).
//
// Each image keeps a texture for every way it has been drawn (with or
// without its transparency, blending, an opacity, a brightness): SDL's
// software renderer allocates memory whenever a texture is drawn in another
// way than the last time, so switching ways on one texture would allocate
// in the middle of the game.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/media.h"

namespace hb::sdl {

class Canvas {
 public:
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() { Close(); }

  // picture: the surface the renderer draws into when it draws on the
  // processor (opaque images are then copied into it directly); nullptr
  // for a renderer on a graphics processor.
  void Open(SDL_Renderer* renderer, SDL_Surface* picture = nullptr);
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
  // Writes the current target as a PNG to `out` (not owned); false on
  // failure, with `error` set (one line) when the writing failed.
  bool SaveScreenshot(std::FILE* out, std::string& error);

 private:
  // Ways of drawing an image, as bits of an index into Image::textures.
  static constexpr int kKeyed = 1;        // the keyed pixels, not the opaque ones
  static constexpr int kBlended = 2;      // alpha blending on
  static constexpr int kTranslucent = 4;  // an opacity below 255
  static constexpr int kTinted = 8;       // a brightness below full
  struct Image {
    SDL_Surface* keyed = nullptr;   // the color key as alpha 0, the file's own alpha
    SDL_Surface* opaque = nullptr;  // every alpha 255; null when `keyed` already is
    SDL_Texture* textures[16] = {};
    int w = 0;
    int h = 0;
  };
  // An image from an ARGB8888 surface (taken over): the key applied (if
  // any), an opaque copy, and (if it is `lasting`, not drawn just once) the
  // textures of the ways it will be drawn in.
  bool MakeImage(SDL_Surface* argb, Image& image, bool lasting = true);
  SDL_Surface* LoadArgb(const char* path);
  static SDL_Surface* ArgbOf(const std::vector<Uint8>& file);
  Image* Find(int image);
  SDL_Texture* TextureOf(Image& image, int way);
  void Draw(Image& image, const SDL_Rect& dst, bool transparent, double angle, bool flip);
  // Copies opaque pixels straight into the picture, clipped to it.
  void CopyToPicture(const SDL_Surface* pixels, const SDL_Rect& dst);
  void FreeImage(Image& image);
  void ForgetShown();

  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* picture_ = nullptr;
  SDL_Color clear_{0, 0, 0, 255};
  BlendMode mode_ = BlendMode::None;
  int value_ = 255;
  int brightR_ = 255, brightG_ = 255, brightB_ = 255;
  bool keyed_ = false;
  Uint32 keyRgb_ = 0;  // 0xRRGGBB
  std::vector<Image> images_;
  // The file ShowImageFile showed last, before any color key was set, and
  // its picture as loaded: the loading picture is a screen's background,
  // loaded soon after, and LoadImage of a file with the same bytes takes the
  // picture from here rather than decoding it again.
  std::vector<Uint8> shownFile_;
  SDL_Surface* shown_ = nullptr;
  std::vector<int> circleRows_;  // half-widths, reused between calls
  std::vector<SDL_Rect> circleSpans_;
  std::vector<unsigned char> screenshotRgb_;  // the picture a screenshot reads back
};

// The 640x480 picture drawn on the processor, by SDL's software renderer
// into a surface of our own: always when headless, and in a window without
// a graphics processor.
class SoftwarePicture {
 public:
  SoftwarePicture() = default;
  SoftwarePicture(const SoftwarePicture&) = delete;
  SoftwarePicture& operator=(const SoftwarePicture&) = delete;
  ~SoftwarePicture() { Close(); }

  // Black at first; false with `error` set (one line) on failure.
  bool Open(std::string& error);
  void Close();
  // Has the renderer finish what it was asked to draw.
  void Flush();

  SDL_Surface* surface() const { return surface_; }
  SDL_Renderer* renderer() const { return renderer_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace hb::sdl
