#include "media_sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace hb::sdl {

namespace {

#ifdef __EMSCRIPTEN__
// Puts width x height pixels in the canvas's order on the page's canvas,
// through an ImageData over the module's memory (made again only when the
// memory has grown or the pixels moved). A canvas of another size gets
// them scaled to its largest whole multiple, centred.
EM_JS(void, PutPictureOnCanvas, (const void* pixels, int width, int height), {
  var canvas = Module['canvas'];
  var view = Module.hbCanvasView;
  if (!view || view.canvas != canvas || view.buffer != HEAPU8.buffer || view.pixels != pixels) {
    view = {};
    view.canvas = canvas;
    view.buffer = HEAPU8.buffer;
    view.pixels = pixels;
    view.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                               width, height);
    view.context = canvas.getContext('2d');
    Module.hbCanvasView = view;
  }
  if (canvas.width == width && canvas.height == height) {
    view.context.putImageData(view.image, 0, 0);
    return;
  }
  if (!view.staging) {
    view.staging = document.createElement('canvas');
    view.staging.width = width;
    view.staging.height = height;
  }
  view.staging.getContext('2d').putImageData(view.image, 0, 0);
  var whole = Math.max(1, Math.floor(Math.min(canvas.width / width, canvas.height / height)));
  view.context.imageSmoothingEnabled = false;
  view.context.fillStyle = '#000';
  view.context.fillRect(0, 0, canvas.width, canvas.height);
  view.context.drawImage(view.staging, (canvas.width - width * whole) >> 1,
                         (canvas.height - height * whole) >> 1, width * whole, height * whole);
});
#endif

constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER

int ScaledSize(int size, double scale) {
  return std::max(1, static_cast<int>(std::lround(size * scale)));
}

template <typename Pixel>
Pixel* RowOf(Pixel* first, int pitch, int y) {
  using Byte = std::conditional_t<std::is_const_v<Pixel>, const char, char>;
  return reinterpret_cast<Pixel*>(reinterpret_cast<Byte*>(first) + static_cast<long>(y) * pitch);
}

// True when a renderer draws on the processor: SDL's own software renderer,
// or an OpenGL one whose GL is a software rasteriser (unless a renderer was
// asked for by name through SDL_RENDER_DRIVER).
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || std::strcmp(info.name, "software") == 0) {
    return true;
  }
  const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (forced != nullptr && *forced != '\0') return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name =
      getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  return IsSoftwareGl(name);
}

// Whether the machine may have a graphics processor to draw with: none
// without a GPU device node (DRM, or NVIDIA's own), or with Mesa told to
// draw in software. Without one, no OpenGL renderer is tried at all: setting
// one up on a software rasteriser only to find that out costs a tenth of a
// second of start-up.
bool MayHaveGraphicsProcessor() {
  const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (forced != nullptr && *forced != '\0') return SDL_strcasecmp(forced, "software") != 0;
  const char* software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software != nullptr && *software != '\0' && std::strcmp(software, "0") != 0) return false;
  std::error_code error;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", error);
}

}  // namespace

SDL_Rect PictureRect(int outW, int outH, ScaleMode mode) {
  if (outW <= 0 || outH <= 0) return SDL_Rect{0, 0, 0, 0};
  int w = 0;
  int h = 0;
  const int whole = std::min(outW / kScreenWidth, outH / kScreenHeight);
  if (mode == ScaleMode::Integer && whole >= 1) {
    w = kScreenWidth * whole;
    h = kScreenHeight * whole;
  } else {
    // The largest 4:3 rectangle that fits.
    w = outW;
    h = outW * kScreenHeight / kScreenWidth;
    if (h > outH) {
      h = outH;
      w = outH * kScreenWidth / kScreenHeight;
    }
  }
  return SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
}

SDL_Rect KeepOnScreen(SDL_Rect window, const SDL_Rect& usable, int top, int left, int bottom,
                      int right) {
  const int roomW = usable.w - left - right;
  const int roomH = usable.h - top - bottom;
  if (roomW <= 0 || roomH <= 0) return window;  // no screen to speak of
  if (window.w > roomW || window.h > roomH) {
    const SDL_Rect fit = PictureRect(roomW, roomH, ScaleMode::Nearest);
    window.w = fit.w;
    window.h = fit.h;
  }
  window.x = std::clamp(window.x, usable.x + left, usable.x + usable.w - right - window.w);
  window.y = std::clamp(window.y, usable.y + top, usable.y + usable.h - bottom - window.h);
  return window;
}

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

bool WaylandNameable(const DisplayNames& names) {
  if (IsSet(names.waylandDisplay) && names.waylandDisplay[0] == '/') return true;
  return IsSet(names.runtimeDir);
}

std::string NoDisplayCause(const DisplayNames& names) {
  std::string cause = IsSet(names.display) ? std::string("X display \"") + names.display +
                                                 "\" (DISPLAY) could not be opened"
                                           : std::string("DISPLAY is not set");
  cause += "; ";
  if (!WaylandNameable(names)) {
    cause += IsSet(names.waylandDisplay)
                 ? std::string("WAYLAND_DISPLAY \"") + names.waylandDisplay +
                       "\" names no socket without XDG_RUNTIME_DIR, which is not set"
                 : std::string("neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set");
    return cause;
  }
  const char* name = IsSet(names.waylandDisplay) ? names.waylandDisplay : "wayland-0";
  const std::string socket =
      name[0] == '/' ? std::string(name) : std::string(names.runtimeDir) + "/" + name;
  return cause + "no Wayland socket at \"" + socket + "\"" +
         (IsSet(names.waylandDisplay) ? " (WAYLAND_DISPLAY)" : "");
}

bool IsSoftwareGl(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(glRenderer, name) != nullptr) return true;
  }
  return false;
}

void ToCanvasOrder(const std::uint32_t* argb, std::uint32_t* rgba, int count) {
  int i = 0;
#ifdef __wasm_simd128__
  // Four pixels at a time: red and blue swapped in each, the alpha set.
  const v128_t opaque = wasm_u32x4_splat(0xff000000U);
  for (; i + 4 <= count; i += 4) {
    const v128_t p = wasm_v128_load(argb + i);
    wasm_v128_store(rgba + i, wasm_v128_or(wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9,
                                                              8, 11, 14, 13, 12, 15),
                                           opaque));
  }
#endif
  for (; i < count; ++i) {
    const std::uint32_t p = argb[i];
    rgba[i] = 0xff000000U | ((p & 0xffU) << 16) | (p & 0xff00U) | ((p >> 16) & 0xffU);
  }
}

void NearestScaler::Scale(const std::uint32_t* src, int srcPitch, std::uint32_t* out, int outPitch,
                          const SDL_Rect& rect) {
  if (rect.w <= 0 || rect.h <= 0) return;
  if (rect.w != width_) {
    columns_.resize(static_cast<std::size_t>(rect.w));
    for (int x = 0; x < rect.w; ++x) {
      columns_[static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>((2 * x + 1) * kScreenWidth / (2 * rect.w));
    }
    width_ = rect.w;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(rect.w) * sizeof(std::uint32_t);
  int lastSource = -1;
  const std::uint32_t* lastRow = nullptr;
  for (int y = 0; y < rect.h; ++y) {
    const int sy = (2 * y + 1) * kScreenHeight / (2 * rect.h);
    std::uint32_t* d = RowOf(out, outPitch, rect.y + y) + rect.x;
    if (sy == lastSource) {
      // A row repeated: the output row above it again.
      std::memcpy(d, lastRow, rowBytes);
      continue;
    }
    const std::uint32_t* s = RowOf(src, srcPitch, sy);
    if (rect.w == kScreenWidth) {
      std::memcpy(d, s, rowBytes);
    } else if (rect.w == 2 * kScreenWidth) {
      for (int x = 0; x < kScreenWidth; ++x) d[2 * x] = d[2 * x + 1] = s[x];
    } else {
      const std::uint16_t* column = columns_.data();
      for (int x = 0; x < rect.w; ++x) d[x] = s[column[x]];
    }
    lastSource = sy;
    lastRow = d;
  }
}

SDL_Renderer* Window::CreateRenderer() {
  if (!MayHaveGraphicsProcessor()) return nullptr;
  // No PRESENTVSYNC: the frame pacer keeps 60 frames/s whatever the display.
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer != nullptr && DrawsInSoftware(renderer)) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  return renderer;
}

bool Window::Open(const char* title, double scale, bool fullscreen, ScaleMode mode,
                  std::string& error) {
  scale_ = scale > 0.0 ? scale : 1.0;
  fullscreen_ = fullscreen;
  mode_ = mode;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, ScaledSize(kScreenWidth, scale_),
                             ScaledSize(kScreenHeight, scale_), flags);
  if (window_ == nullptr) {
    error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth / 4, kScreenHeight / 4);
  renderer_ = CreateRenderer();
  if (renderer_ != nullptr) {
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                kScreenWidth, kScreenHeight);
    if (target_ == nullptr) {
      error = std::string("cannot create the 640x480 target: ") + SDL_GetError();
      Close();
      return false;
    }
    SDL_SetTextureScaleMode(
        target_, mode_ == ScaleMode::Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
    SDL_SetRenderTarget(renderer_, target_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  } else {
#ifdef __EMSCRIPTEN__
    canvasPixels_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xff000000U);
#else
    // The window's own pixels, sent to the display as they are (MIT-SHM
    // under X11), not through a texture of yet another software renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_) == nullptr) {
      error = std::string("cannot draw in the window: ") + SDL_GetError();
      Close();
      return false;
    }
#endif
  }
  SDL_ShowWindow(window_);
  return true;
}

void Window::Close() {
  if (source_ != nullptr) SDL_FreeSurface(source_);
  if (target_ != nullptr) SDL_DestroyTexture(target_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  source_ = nullptr;
  target_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  surface_ = nullptr;
  pictureSeen_ = nullptr;
  repaint_ = true;
  composed_ = false;
}

bool Window::PrepareSurface(SDL_Surface* picture) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || picture == nullptr) return false;
  const bool changed = surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_ ||
                       picture != pictureSeen_;
  if (changed) {
    const Uint32 format = surface->format->format;
    if (source_ != nullptr) SDL_FreeSurface(source_);
    // The picture's pixels seen in the window's format where they already
    // are in it (XRGB and ARGB differ only in the byte the display ignores);
    // otherwise a copy converted every frame.
    sameFormat_ = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (sameFormat_) {
      source_ = SDL_CreateRGBSurfaceWithFormatFrom(picture->pixels, picture->w, picture->h, 32,
                                                   picture->pitch, format);
    } else {
      source_ = SDL_CreateRGBSurfaceWithFormat(0, picture->w, picture->h,
                                               surface->format->BitsPerPixel, format);
      SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    }
    if (source_ == nullptr) return false;
    SDL_SetSurfaceBlendMode(source_, SDL_BLENDMODE_NONE);
    surface_ = surface;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    pictureSeen_ = picture;
    rect_ = PictureRect(surface->w, surface->h, mode_);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    repaint_ = true;
  }
  return true;
}

void Window::Compose(SDL_Surface* picture) {
  composed_ = false;
  if (window_ == nullptr) return;
  if (renderer_ != nullptr) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
      SDL_GetWindowSize(window_, &outW, &outH);
    }
    const SDL_Rect dst = PictureRect(outW, outH, mode_);
    SDL_RenderCopy(renderer_, target_, nullptr, &dst);
    composed_ = true;
    return;
  }
#ifdef __EMSCRIPTEN__
  if (picture == nullptr || picture->w != kScreenWidth || picture->h != kScreenHeight) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    ToCanvasOrder(RowOf(static_cast<const std::uint32_t*>(picture->pixels), picture->pitch, y),
                  canvasPixels_.data() + static_cast<std::size_t>(y) * kScreenWidth, kScreenWidth);
  }
  composed_ = true;
#else
  if (!PrepareSurface(picture)) return;
  if (!sameFormat_ && SDL_BlitSurface(picture, nullptr, source_, nullptr) != 0) return;
  if (rect_.w <= 0 || rect_.h <= 0) return;
  if (surface_->format->BytesPerPixel != 4) {
    SDL_BlitScaled(source_, nullptr, surface_, &rect_);
  } else if (mode_ == ScaleMode::Smooth && (rect_.w != kScreenWidth || rect_.h != kScreenHeight)) {
    SDL_SoftStretchLinear(source_, nullptr, surface_, &rect_);
  } else {
    scaler_.Scale(static_cast<const std::uint32_t*>(source_->pixels), source_->pitch,
                  static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch, rect_);
  }
  composed_ = true;
#endif
}

void Window::Show() {
  if (!composed_) return;
  composed_ = false;
  if (renderer_ != nullptr) {
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, target_);
    return;
  }
#ifdef __EMSCRIPTEN__
  PutPictureOnCanvas(canvasPixels_.data(), kScreenWidth, kScreenHeight);
#else
  // One update: the picture, or after a change the whole window with the
  // black around it.
  if (repaint_) {
    SDL_UpdateWindowSurface(window_);
    repaint_ = false;
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &rect_, 1);
  }
#endif
}

void Window::ApplyScale() {
  SDL_Rect wanted{0, 0, ScaledSize(kScreenWidth, scale_), ScaledSize(kScreenHeight, scale_)};
  SDL_GetWindowPosition(window_, &wanted.x, &wanted.y);
  // The screen the window is on before it grows, and the part of it that
  // panels leave free.
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_Rect usable{0, 0, 0, 0};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
    SDL_SetWindowSize(window_, wanted.w, wanted.h);
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;  // no frame known: none
  }
  const SDL_Rect placed = KeepOnScreen(wanted, usable, top, left, bottom, right);
  SDL_SetWindowSize(window_, placed.w, placed.h);
  if (placed.x != wanted.x || placed.y != wanted.y) {
    SDL_SetWindowPosition(window_, placed.x, placed.y);
  }
}

void Window::SetScale(double scale) {
  if (!(scale > 0.0) || scale == scale_) return;
  scale_ = scale;
  if (window_ != nullptr && !fullscreen_) ApplyScale();
}

void Window::SetFullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return;
  fullscreen_ = fullscreen;
  if (window_ == nullptr) return;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!fullscreen_) ApplyScale();
  repaint_ = true;
}

void Window::SetTitle(const char* title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title != nullptr ? title : "");
}

}  // namespace hb::sdl
