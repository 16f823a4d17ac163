// Text for the SDL media layer: glyphs rasterised once by SDL_ttf (blended,
// anti-aliased) and kept as textures, so drawing a string costs no
// rasterising and no allocation once its glyphs have been seen.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_sdl/font_files.h"

namespace hb::sdl {

// Decodes one UTF-8 code point at *text and moves past it; U+FFFD for a
// malformed sequence.
char32_t NextCodePoint(const char*& text);

// The inked part of a glyph as SDL_ttf renders it blended: its box within
// the rendered surface and the coverage (alpha) of each pixel of the box.
// Pixels outside the box have none, so drawing only the box changes the
// same pixels as drawing the whole surface.
struct GlyphShape {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<std::uint8_t> coverage;  // w x h, row by row
};
// Measures a rendered glyph (ARGB8888, alpha = coverage).
GlyphShape ShapeOf(SDL_Surface* rendered);
// The glyph's box in `color`: every pixel color | coverage << 24, as SDL_ttf
// renders the glyph blended in that color. `out` holds w x h pixels.
void PaintGlyph(const GlyphShape& shape, SDL_Color color, std::uint32_t* out);

class Text {
 public:
  // A glyph keeps textures of its box in this many colors (opaque and
  // translucent ones apart); a further color repaints the one used longest
  // ago (no new texture). Printable ASCII glyphs have some made ahead.
  static constexpr int kColorsPerGlyph = 6;
  static constexpr int kColorsMadeAhead = 2;

  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { Close(); }

  // software: the renderer draws on the processor (SDL's software
  // renderer), which sets up each texture's blit when it is first drawn.
  bool Open(SDL_Renderer* renderer, bool software = false);
  void Close();

  // A handle, or -1. size: pixel height; thickness >= 7: bold.
  int CreateFont(const char* face, int size, int thickness);
  // Makes up to `glyphs` more of the fonts' printable ASCII glyphs, with
  // textures, ahead of their first use, so that the numbers drawn while
  // the game runs need nothing new. A little at every frame, it is done
  // within the game's first second and holds up no start. false once all
  // are made.
  bool WarmUp(int glyphs);
  // The plain default face at this size (created once per size).
  int DefaultFont(int size);
  // Top-left of the text at (x, y); color and alpha as texture modulation.
  void Draw(int font, int x, int y, const char* text, SDL_Color color, Uint8 alpha);
  // Makes the glyphs of `text` and their textures painted in `color`, as
  // drawing the text opaque in that color would, so that drawing it later
  // makes nothing. A glyph prepared in more colors than it keeps textures
  // for keeps the last ones and has every texture it may have: drawing it in
  // another color repaints one.
  void Prepare(int font, const char* text, SDL_Color color);

  // What the cache holds, over every font: glyphs rasterised, and textures.
  struct Held {
    std::size_t glyphs = 0;
    std::size_t textures = 0;
  };
  Held held() const;

 private:
  struct Painted {
    SDL_Texture* texture = nullptr;
    std::uint32_t key = 0;  // 0xRRGGBB, and 1 << 24 when drawn translucent
    bool painted = false;
    std::uint64_t lastUse = 0;
  };
  struct Glyph {
    int xOffset = 0;
    int advance = 0;
    GlyphShape shape;  // empty for a blank glyph
    Painted colors[kColorsPerGlyph];
  };
  struct Font {
    TTF_Font* ttf = nullptr;
    int lineHeight = 0;
    // By code point: rasterised once; textures in the colors it is drawn in,
    // so drawing needs no color modulation (the software renderer's blend
    // is several times faster without it, and rounds differently).
    std::unordered_map<char32_t, Glyph> glyphs;
  };
  Glyph& GlyphOf(Font& font, char32_t codePoint);
  SDL_Texture* TextureOf(Glyph& glyph, SDL_Color color, bool translucent);
  SDL_Texture* NewTexture(const GlyphShape& shape);

  SDL_Renderer* renderer_ = nullptr;
  bool ttf_ = false;
  std::string gothicFile_;
  std::string minchoFile_;
  bool resolvedGothic_ = false;
  bool resolvedMincho_ = false;
  std::vector<std::unique_ptr<Font>> fonts_;
  std::unordered_map<int, int> defaultFonts_;  // size -> handle
  std::vector<std::uint32_t> paint_;           // pixels of a glyph being painted
  std::uint64_t uses_ = 0;
  bool drawnOnce_ = false;    // new textures are drawn once at once
  std::size_t warmFont_ = 0;  // where WarmUp goes on
  char32_t warmNext_ = 0;
};

}  // namespace hb::sdl
