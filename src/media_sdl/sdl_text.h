// Text for the SDL media layer: fonts found through fontconfig, glyphs
// rasterised once by SDL_ttf (blended, anti-aliased) and kept as textures,
// so drawing a string costs no rasterising and no allocation once its
// glyphs have been seen.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace hb::sdl {

// The file of an installed font covering Japanese for a face name: "ＭＳ
// 明朝" (or any name with 明朝 / Mincho) resolves to IPAMincho, every other
// name and nullptr (the default, "ＭＳ ゴシック") to IPAGothic; if those are
// missing, the requested name as fontconfig matches it, then any font that
// covers Japanese. Empty if there is none.
std::string ResolveJapaneseFont(const char* face);

// Decodes one UTF-8 code point at *text and moves past it; U+FFFD for a
// malformed sequence.
char32_t NextCodePoint(const char*& text);

class Text {
 public:
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { Close(); }

  bool Open(SDL_Renderer* renderer);
  void Close();

  // A handle, or -1. size: pixel height; thickness >= 7: bold.
  int CreateFont(const char* face, int size, int thickness);
  // The plain default face at this size (created once per size).
  int DefaultFont(int size);
  // Top-left of the text at (x, y); color and alpha as texture modulation.
  void Draw(int font, int x, int y, const char* text, SDL_Color color, Uint8 alpha);

 private:
  struct Glyph {
    SDL_Texture* texture = nullptr;  // in its color, alpha = coverage; null if blank
    int xOffset = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
  };
  struct Font {
    TTF_Font* ttf = nullptr;
    int lineHeight = 0;
    // By color and code point: each glyph is rasterised in the color it
    // is drawn in, so drawing needs no color modulation (the software
    // renderer's blend is several times faster without it). The game draws
    // in a handful of colours.
    std::unordered_map<std::uint64_t, Glyph> glyphs;
  };
  const Glyph& GlyphOf(Font& font, char32_t codePoint, SDL_Color color);

  SDL_Renderer* renderer_ = nullptr;
  bool ttf_ = false;
  std::string gothicFile_;
  std::string minchoFile_;
  bool resolvedGothic_ = false;
  bool resolvedMincho_ = false;
  std::vector<std::unique_ptr<Font>> fonts_;
  std::unordered_map<int, int> defaultFonts_;  // size -> handle
};

}  // namespace hb::sdl
