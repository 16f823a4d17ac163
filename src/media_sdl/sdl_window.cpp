#include "media_sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "system/helper_process.h"

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace hb::sdl {

namespace {

constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER

// A desktop's window keeps to whole scales of the picture. A page's canvas
// is the page's to fit (the picture drawn at the largest whole multiple
// inside it), so there the window's scale is taken as it was asked.
#ifdef __EMSCRIPTEN__
constexpr bool kWholeWindowScales = false;
#else
constexpr bool kWholeWindowScales = true;
#endif

int ScaledSize(int size, double scale) {
  return std::max(1, static_cast<int>(std::lround(size * scale)));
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

int FittingScale(int asked, const SDL_Rect& usable, int top, int left, int bottom, int right) {
  const int roomW = usable.w - left - right;
  const int roomH = usable.h - top - bottom;
  if (asked <= 1 || roomW <= 0 || roomH <= 0) return asked;
  return std::clamp(std::min(roomW / kScreenWidth, roomH / kScreenHeight), 1, asked);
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

namespace {

bool HasVideoDriver(const char* name) {
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (driver != nullptr && SDL_strcasecmp(driver, name) == 0) return true;
  }
  return false;
}

// SDL falls back to its invisible "offscreen" driver when there is no
// display: that counts as no display unless asked for by SDL_VIDEODRIVER
// (as "dummy" is, by tests).
bool RealDisplay(const DisplayNames& names, std::string& error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) driver = "";
  if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) {
    return true;
  }
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  if (wanted != nullptr && SDL_strcasestr(wanted, driver) != nullptr) return true;
  error = "no display: " + NoDisplayCause(names);
  return false;
}

}  // namespace

bool StartVideo(std::string& error) {
  const DisplayNames names{SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"),
                           SDL_getenv("XDG_RUNTIME_DIR")};
  const char* forced = SDL_getenv("SDL_VIDEODRIVER");
  const bool chosen = forced != nullptr && *forced != '\0';
  // Where no Wayland socket can even be named, SDL is not sent looking
  // for one: the Wayland library would print a line of its own about
  // XDG_RUNTIME_DIR. (A driver asked for by SDL_VIDEODRIVER is left be.)
  const bool skipWayland =
      !chosen && HasVideoDriver("wayland") && HasVideoDriver("x11") && !WaylandNameable(names);
  if (skipWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
  if (skipWayland) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (started != 0) {
    error = chosen ? std::string("cannot start SDL video (SDL_VIDEODRIVER=") + forced +
                         "): " + SDL_GetError()
                   : "no display: " + NoDisplayCause(names);
    return false;
  }
  if (!RealDisplay(names, error)) {
    SDL_Quit();
    return false;
  }
  return true;
}

bool AskYesNo(const char* text, const char* caption,
              const volatile std::sig_atomic_t* closeRequest) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"},
  };
  const SDL_MessageBoxData data = {
      SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
      nullptr,
      caption != nullptr ? caption : "",
      text != nullptr ? text : "",
      SDL_arraysize(buttons),
      buttons,
      nullptr,
  };
  // In a helper process, so that a stop signal closes the box at once
  // rather than after it is answered, and no box outlives the game.
  const auto ask = [](void* question) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      int answer = -1;
      if (SDL_ShowMessageBox(static_cast<const SDL_MessageBoxData*>(question), &answer) == 0) {
        return answer == 1 ? 1 : 0;
      }
    }
    return 0;  // no box could be shown: a window
  };
  return RunInHelper(ask, const_cast<SDL_MessageBoxData*>(&data), closeRequest) == 1;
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

bool Window::Open(ScaleMode mode, std::string& error) {
  mode_ = mode;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ =
      SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       ScaledSize(kScreenWidth, scale_), ScaledSize(kScreenHeight, scale_), flags);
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
  } else if (!OpenSoftware(error)) {
    Close();
    return false;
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
  composed_ = ComposeSoftware(picture);
}

void Window::Show() {
  if (!composed_) return;
  composed_ = false;
  if (renderer_ != nullptr) {
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, target_);
    return;
  }
  ShowSoftware();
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
  // A whole scale that does not fit with the frame falls back to the
  // largest that does, said once.
  const bool whole =
      kWholeWindowScales && scale_ >= 1.0 && scale_ <= 64.0 && std::floor(scale_) == scale_;
  const int asked = whole ? static_cast<int>(scale_) : 1;
  const int fits = whole ? FittingScale(asked, usable, top, left, bottom, right) : asked;
  if (fits < asked) {
    if (!toldScaleFits_) {
      std::fprintf(stderr,
                   "hatakebuster: the window at %d times (%dx%d with its frame) does not fit the "
                   "%dx%d the screen leaves free: it stays at %d times\n",
                   asked, wanted.w + left + right, wanted.h + top + bottom, usable.w, usable.h,
                   fits);
      toldScaleFits_ = true;
    }
    wanted.w = kScreenWidth * fits;
    wanted.h = kScreenHeight * fits;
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
  title_ = title != nullptr ? title : "";
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

}  // namespace hb::sdl
