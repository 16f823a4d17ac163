// The window of the SDL media layer, and how the 640x480 picture reaches it.
//
// With a graphics processor, an accelerated renderer draws into a 640x480
// target texture that is copied to the window scaled. Without one (no
// accelerated renderer, or one that is itself a software rasteriser such as
// llvmpipe), the picture is drawn by SDL's software renderer into a 640x480
// surface of our own, and each frame is scaled straight into the window's
// surface and sent to the display with a single update of the part that
// changed.
//
// Either way the picture is scaled by the ScaleMode (media.h): by default
// the largest whole multiple that fits, centred on black. The window can be
// resized by the window manager; the picture follows its size.
//
// In a page the software picture goes to the canvas without SDL's window
// surface: turned into the canvas's pixel order in a buffer of our own,
// which the canvas reads in place from the module's memory (SDL's own way
// copies it twice more and then yields to the browser in mid-frame).
//
// What is the same everywhere is in sdl_window.cpp; the software picture's
// way to the display in sdl_window_desktop.cpp (Linux and Windows) and
// sdl_window_web.cpp (the page).
#pragma once

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "media/media.h"

namespace hb::sdl {

// Row y of pixels that start at `first`, `pitch` bytes apart.
template <typename Pixel>
Pixel* RowOf(Pixel* first, int pitch, int y) {
  using Byte = std::conditional_t<std::is_const_v<Pixel>, const char, char>;
  return reinterpret_cast<Pixel*>(reinterpret_cast<Byte*>(first) + static_cast<long>(y) * pitch);
}

// Where the 640x480 picture goes in an output of outW x outH pixels. An
// output smaller than the picture gets the largest 4:3 rectangle in every
// mode. Empty for an empty output.
SDL_Rect PictureRect(int outW, int outH, ScaleMode mode);

// Copies a 640x480 picture of 32-bit pixels into a rectangle of a 32-bit
// output by nearest pixel: each output pixel takes the source pixel under
// its centre, so a whole multiple makes every source pixel a square of the
// same size. The column table is kept between frames of the same size.
class NearestScaler {
 public:
  // src: the picture's first pixel; out: the output's (0, 0); pitches in
  // bytes. rect must lie inside the output.
  void Scale(const std::uint32_t* src, int srcPitch, std::uint32_t* out, int outPitch,
             const SDL_Rect& rect);

 private:
  std::vector<std::uint16_t> columns_;  // source column of each output column
  int width_ = 0;
};

// One row of ARGB8888 pixels in the order of a page's canvas (the bytes R,
// G, B, A in memory, as ImageData holds them), opaque whatever the alpha.
void ToCanvasOrder(const std::uint32_t* argb, std::uint32_t* rgba, int count);

// Tells the page where a replay's viewer stands (Media::ShowViewerPlace):
// in the page, its Module.hbViewerPlace(frame, last, playing, speed); on
// the desktops nothing.
void ShowViewerPlaceToPage(std::int32_t frame, std::int32_t last, bool playing, const char* speed);

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { Close(); }

  // With the title, scale and full screen set so far; false with `error`
  // set (one line) on failure. SDL video must be up.
  bool Open(ScaleMode mode, std::string& error);
  void Close();

  // The accelerated renderer, drawing into the 640x480 target; nullptr when
  // the picture is drawn in software into a surface of the caller's.
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  Uint32 id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

  // Puts the frame in the window's buffer, scaled: the target texture, or
  // (software) `picture`, the 640x480 ARGB8888 surface. Show() then sends
  // it to the display.
  void Compose(SDL_Surface* picture);
  void Show();
  // The next frame sends the whole window to the display again, the black
  // around the picture too (after the window was uncovered, for example).
  void Invalidate() { repaint_ = true; }

  // The window at `scale` times 640x480, kept wholly on the screen it is on
  // (moved; a whole scale whose window and frame do not fit becomes the
  // largest that does, said in one line; made smaller if the screen is
  // smaller than 640x480). These
  // three may be called before Open, for the window it opens, and are kept
  // when it closes.
  void SetScale(double scale);
  void SetFullscreen(bool fullscreen);
  bool fullscreen() const { return fullscreen_; }
  void SetTitle(const char* title);

 private:
  SDL_Renderer* CreateRenderer();
  // Gives the window its scaled size on the screen it is on now.
  void ApplyScale();
  // The software picture's way to the display, one file per platform: set
  // up once the window is open (false with `error` set: none), the frame
  // put in the display's buffer (false: nothing to show), and shown.
  bool OpenSoftware(std::string& error);
  bool ComposeSoftware(SDL_Surface* picture);
  void ShowSoftware();
  // A desktop's: finds the window's surface, and after a change of it
  // clears it to black and works out where the picture goes. false: no
  // surface.
  bool PrepareSurface(SDL_Surface* picture);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  double scale_ = 1.0;
  bool toldScaleFits_ = false;  // said that a scale asked for does not fit
  bool fullscreen_ = false;
  std::string title_;
  ScaleMode mode_ = ScaleMode::Integer;

  // Software presenting on a desktop.
  SDL_Surface* surface_ = nullptr;  // the window's, as last seen
  int surfaceW_ = 0, surfaceH_ = 0;
  SDL_Surface* source_ = nullptr;  // the picture in the window's pixel format
  SDL_Surface* pictureSeen_ = nullptr;
  bool sameFormat_ = false;  // source_ shares the picture's pixels
  SDL_Rect rect_{0, 0, 0, 0};
  bool repaint_ = true;    // the next Show() sends the whole surface
  bool composed_ = false;  // Compose() put a frame in the window's buffer
  NearestScaler scaler_;
  // In a page: the picture in the canvas's order, which the canvas reads
  // in place.
  std::vector<std::uint32_t> canvasPixels_;
};

// Where a window of w x h (without its frame) goes so that it and its frame
// (the borders' sizes) lie wholly inside `usable`: moved as little as it
// must, and made smaller, keeping 4:3, when it cannot fit. x, y are its
// position now.
SDL_Rect KeepOnScreen(SDL_Rect window, const SDL_Rect& usable, int top, int left, int bottom,
                      int right);

// The largest whole scale, at most `asked`, at which the 640x480 window and
// its frame (the borders' sizes) fit inside `usable`: at least 1 (a screen
// too small for that is KeepOnScreen's), and `asked` itself when there is no
// screen to speak of.
int FittingScale(int asked, const SDL_Rect& usable, int top, int left, int bottom, int right);

// The displays a window could open on, as the environment names them
// (nullptr or "" for a variable that is not set).
struct DisplayNames {
  const char* display = nullptr;         // DISPLAY (X11)
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  const char* runtimeDir = nullptr;      // XDG_RUNTIME_DIR
};

// Whether a Wayland socket can be named at all: WAYLAND_DISPLAY as an
// absolute path, or a name (by default "wayland-0") in XDG_RUNTIME_DIR.
// Without one, looking for it only makes the Wayland library complain on
// stderr.
bool WaylandNameable(const DisplayNames& names);

// What was tried and could not be opened, for the no-display message:
// "X display \":5\" (DISPLAY) could not be opened; no Wayland socket at
// \"/run/user/1000/wayland-0\"", or which variables are not set.
std::string NoDisplayCause(const DisplayNames& names);

// Starts SDL with its video, events and timer for a window, on the display
// the environment names (no Wayland where none can be named). false, with
// `error` set and SDL not left up, where no display could be opened: SDL's
// invisible "offscreen" or "dummy" driver counts as none unless
// SDL_VIDEODRIVER asked for it (as tests do).
bool StartVideo(std::string& error);

// A Yes/No question box, asked in a helper process so that a stop signal
// (`closeRequest`, may be nullptr) closes it at once; true only for Yes.
bool AskYesNo(const char* text, const char* caption,
              const volatile std::sig_atomic_t* closeRequest);

// True for an OpenGL renderer name that is a software rasteriser
// (llvmpipe, softpipe, swrast, "Software Rasterizer").
bool IsSoftwareGl(const char* glRenderer);

}  // namespace hb::sdl
