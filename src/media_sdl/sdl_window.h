// The window of the SDL media layer: a renderer (accelerated, or software
// where acceleration is missing or is itself a software rasteriser) drawing
// into a 640x480 target texture, shown scaled with nearest-neighbour, aspect
// kept, letterboxed; windowed at a scale, or desktop full screen.
#pragma once

#include <SDL.h>

#include <string>

namespace hb::sdl {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { Close(); }

  // false with `error` set (one line) on failure. SDL video must be up.
  bool Open(const char* title, double scale, bool fullscreen, std::string& error);
  void Close();

  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  Uint32 id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

  // Copies the target to the window, letterboxed. Present() then shows it.
  void Compose();
  void Present();

  void SetScale(double scale);
  void SetFullscreen(bool fullscreen);
  void SetTitle(const char* title);

 private:
  SDL_Renderer* CreateRenderer();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  double scale_ = 1.0;
  bool fullscreen_ = false;
};

// True for an OpenGL renderer name that is a software rasteriser
// (llvmpipe, softpipe, swrast, "Software Rasterizer").
bool IsSoftwareGl(const char* glRenderer);

}  // namespace hb::sdl
