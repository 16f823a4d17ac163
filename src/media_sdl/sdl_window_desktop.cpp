// The software picture's way to a desktop's window (Linux and Windows):
// scaled straight into the window's own surface, which is sent to the
// display with one update of the part that changed.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "media_sdl/sdl_window.h"

namespace hb::sdl {

void ShowViewerPlaceToPage(std::int32_t, std::int32_t, bool, const char*) {}

bool Window::OpenSoftware(std::string& error) {
  // The window's own pixels, sent to the display as they are (MIT-SHM
  // under X11), not through a texture of yet another software renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window_) == nullptr) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  return true;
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

bool Window::ComposeSoftware(SDL_Surface* picture) {
  if (!PrepareSurface(picture)) return false;
  if (!sameFormat_ && SDL_BlitSurface(picture, nullptr, source_, nullptr) != 0) return false;
  if (rect_.w <= 0 || rect_.h <= 0) return false;
  if (surface_->format->BytesPerPixel != 4) {
    SDL_BlitScaled(source_, nullptr, surface_, &rect_);
  } else if (mode_ == ScaleMode::Smooth && (rect_.w != kScreenWidth || rect_.h != kScreenHeight)) {
    SDL_SoftStretchLinear(source_, nullptr, surface_, &rect_);
  } else {
    scaler_.Scale(static_cast<const std::uint32_t*>(source_->pixels), source_->pitch,
                  static_cast<std::uint32_t*>(surface_->pixels), surface_->pitch, rect_);
  }
  return true;
}

void Window::ShowSoftware() {
  // One update: the picture, or after a change the whole window with the
  // black around it.
  if (repaint_) {
    SDL_UpdateWindowSurface(window_);
    repaint_ = false;
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &rect_, 1);
  }
}

}  // namespace hb::sdl
