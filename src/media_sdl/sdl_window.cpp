#include "media_sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/media.h"

namespace hb::sdl {

namespace {

constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER

int ScaledSize(int size, double scale) {
  return std::max(1, static_cast<int>(std::lround(size * scale)));
}

}  // namespace

bool IsSoftwareGl(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(glRenderer, name) != nullptr) return true;
  }
  return false;
}

SDL_Renderer* Window::CreateRenderer() {
  const Uint32 target = SDL_RENDERER_TARGETTEXTURE;
  // No PRESENTVSYNC: the frame pacer keeps 60 frames/s whatever the display.
  SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | target);
  const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (renderer != nullptr && (forced == nullptr || *forced == '\0')) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr &&
        std::strncmp(info.name, "opengl", 6) == 0) {
      // An OpenGL that is itself a software rasteriser is slower than
      // SDL's own software renderer: prefer that one.
      using GetString = const unsigned char* (*)(unsigned int);
      auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      const auto* name =
          get_string != nullptr ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
      if (IsSoftwareGl(name)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
      }
    }
  }
  if (renderer == nullptr)
    renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | target);
  return renderer;
}

bool Window::Open(const char* title, double scale, bool fullscreen, std::string& error) {
  scale_ = scale > 0.0 ? scale : 1.0;
  fullscreen_ = fullscreen;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, ScaledSize(kScreenWidth, scale_),
                             ScaledSize(kScreenHeight, scale_), flags);
  if (window_ == nullptr) {
    error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  renderer_ = CreateRenderer();
  if (renderer_ == nullptr) {
    error = std::string("cannot create a renderer: ") + SDL_GetError();
    Close();
    return false;
  }
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              kScreenWidth, kScreenHeight);
  if (target_ == nullptr) {
    error = std::string("cannot create the 640x480 target: ") + SDL_GetError();
    Close();
    return false;
  }
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  SDL_SetRenderTarget(renderer_, target_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_ShowWindow(window_);
  return true;
}

void Window::Close() {
  if (target_ != nullptr) SDL_DestroyTexture(target_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  target_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void Window::Compose() {
  if (renderer_ == nullptr) return;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) {
    SDL_GetWindowSize(window_, &outW, &outH);
  }
  // The largest 4:3 rectangle that fits, centred; black bars around it.
  int w = outW;
  int h = outW * kScreenHeight / kScreenWidth;
  if (h > outH) {
    h = outH;
    w = outH * kScreenWidth / kScreenHeight;
  }
  const SDL_Rect dst{(outW - w) / 2, (outH - h) / 2, w, h};
  SDL_RenderCopy(renderer_, target_, nullptr, &dst);
}

void Window::Present() {
  if (renderer_ == nullptr) return;
  SDL_RenderPresent(renderer_);
  SDL_SetRenderTarget(renderer_, target_);
}

void Window::SetScale(double scale) {
  if (!(scale > 0.0) || scale == scale_) return;
  scale_ = scale;
  if (window_ != nullptr && !fullscreen_) {
    SDL_SetWindowSize(window_, ScaledSize(kScreenWidth, scale_), ScaledSize(kScreenHeight, scale_));
  }
}

void Window::SetFullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return;
  fullscreen_ = fullscreen;
  if (window_ == nullptr) return;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!fullscreen_) {
    SDL_SetWindowSize(window_, ScaledSize(kScreenWidth, scale_), ScaledSize(kScreenHeight, scale_));
  }
}

void Window::SetTitle(const char* title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title != nullptr ? title : "");
}

}  // namespace hb::sdl
