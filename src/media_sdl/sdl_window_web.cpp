// The software picture's way to a page's canvas, without SDL's window
// surface: turned into the canvas's pixel order in a buffer of our own,
// which the canvas reads in place from the module's memory (SDL's own way
// copies it twice more and then yields to the browser in mid-frame).
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "media_sdl/sdl_window.h"

namespace hb::sdl {

namespace {

EM_JS(void, ViewerPlaceToPage, (int frame, int last, int playing, const char* speed), {
  if (Module.hbViewerPlace) Module.hbViewerPlace(frame, last, playing != 0, UTF8ToString(speed));
});

// Puts width x height pixels in the canvas's order on the page's canvas,
// through an ImageData over the module's memory (made again only when the
// memory has grown or the pixels moved). SDL sizes the canvas after the
// page's layout whenever the page changes size; the page scales the
// picture itself (web/touch.js), so the canvas gets the game's size back.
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
  if (canvas.width != width || canvas.height != height) {
    canvas.width = width;
    canvas.height = height;
  }
  view.context.putImageData(view.image, 0, 0);
});

}  // namespace

void ShowViewerPlaceToPage(std::int32_t frame, std::int32_t last, bool playing, const char* speed) {
  ViewerPlaceToPage(frame, last, playing ? 1 : 0, speed);
}

bool Window::OpenSoftware(std::string& /*error*/) {
  canvasPixels_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xff000000U);
  return true;
}

bool Window::ComposeSoftware(SDL_Surface* picture) {
  if (picture == nullptr || picture->w != kScreenWidth || picture->h != kScreenHeight) return false;
  for (int y = 0; y < kScreenHeight; ++y) {
    ToCanvasOrder(RowOf(static_cast<const std::uint32_t*>(picture->pixels), picture->pitch, y),
                  canvasPixels_.data() + static_cast<std::size_t>(y) * kScreenWidth, kScreenWidth);
  }
  return true;
}

void Window::ShowSoftware() {
  PutPictureOnCanvas(canvasPixels_.data(), kScreenWidth, kScreenHeight);
}

}  // namespace hb::sdl
