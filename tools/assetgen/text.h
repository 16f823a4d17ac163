// Text for the pictures, rendered with the game's own font (IPAGothic, found
// through fontconfig) by SDL_ttf and blended into a canvas.
#pragma once

#include <string>

#include "canvas.h"

struct _TTF_Font;

namespace assetgen {

// Path of the installed IPAGothic font file, or "" when there is none.
std::string FindGameFont();

class TextPen {
 public:
  TextPen(const std::string& fontFile, int size);
  ~TextPen();
  TextPen(const TextPen&) = delete;
  TextPen& operator=(const TextPen&) = delete;

  bool ok() const { return font_ != nullptr; }
  // Draws UTF-8 text with its top-left at (x, y); returns its width. With
  // outline > 0 a rim of that many pixels in `rim` goes under the letters.
  int Write(Canvas& c, int x, int y, const std::string& utf8, Color color, int outline = 0,
            Color rim = Color{});
  int Width(const std::string& utf8);
  // The pixels the text's ink covers when written with its top-left at
  // (0, 0): x0, y0 inclusive, x1, y1 exclusive; all 0 when nothing shows.
  struct Ink {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  Ink InkOf(const std::string& utf8);

 private:
  void Blit(Canvas& c, int x, int y, const std::string& utf8, Color color);
  _TTF_Font* font_ = nullptr;
};

}  // namespace assetgen
