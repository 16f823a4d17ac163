/*
 * Turns UTF-8 strings into textured quads on an SDL renderer, through a cache that lives per font
 * and code point. Drawing decodes a code point, finds or rasterises its glyph, finds or paints a
 * texture of that glyph in the wanted color, copies it and moves the pen. Preparing and warming up
 * fill the same cache without showing text. Open must succeed before a font can be created, and
 * font handles are indices that lose their meaning at Close. One scratch pixel buffer, which only
 * grows, serves every glyph.
 */
#include "media_sdl/sdl_text.h"

#include <algorithm>
#include <cstring>

namespace hb::sdl {

// The lead byte gives the length and the top bits, and each continuation byte adds six more: E3 81
// 82 starts at 0x3, becomes 0xC1, then 0x3042. The pointer moves at least one byte on every path,
// so a loop over it ends. At the terminating zero it would step past the end, so callers test for
// that first.
char32_t NextCodePoint(const char*& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = p[0];
  int length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    text += 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    text += 1;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) {  // also stops at the terminating zero
      // Only the bytes before the offending one are skipped; that one is read again as a new lead,
      // so a broken sequence costs neither the next character nor the end of the string.
      text += i;
      return 0xFFFD;
    }
    code = (code << 6) | (p[i] & 0x3F);
  }
  text += length;
  return code;
}

GlyphShape ShapeOf(SDL_Surface* rendered) {
  GlyphShape shape;
  if (rendered == nullptr || rendered->format->BytesPerPixel != 4) return shape;
  const bool locked = SDL_MUSTLOCK(rendered) && SDL_LockSurface(rendered) == 0;
  auto alphaAt = [rendered](int x, int y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rendered->pixels) +
                                                      y * rendered->pitch);
    return static_cast<std::uint8_t>((row[x] & rendered->format->Amask) >>
                                     rendered->format->Ashift);
  };
  // The box starts inside out, so the first inked pixel sets all four sides. With no ink maxX
  // stays -1 and the shape keeps its zero width, which the cache takes as "nothing to draw".
  int minX = rendered->w, minY = rendered->h, maxX = -1, maxY = -1;
  for (int y = 0; y < rendered->h; ++y) {
    for (int x = 0; x < rendered->w; ++x) {
      if (alphaAt(x, y) == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX >= 0) {
    // Both edges are inclusive, hence the + 1: ink in columns 3 to 7 gives x = 3 and w = 5.
    shape.x = minX;
    shape.y = minY;
    shape.w = maxX - minX + 1;
    shape.h = maxY - minY + 1;
    shape.coverage.resize(static_cast<std::size_t>(shape.w) * shape.h);
    for (int y = 0; y < shape.h; ++y) {
      for (int x = 0; x < shape.w; ++x) {
        shape.coverage[static_cast<std::size_t>(y) * shape.w + x] = alphaAt(minX + x, minY + y);
      }
    }
  }
  if (locked) SDL_UnlockSurface(rendered);
  return shape;
}

// Orange (255, 128, 0) at coverage 64 becomes 0x40FF8000. The color's own alpha is not used;
// translucency comes from the texture's alpha modulation in Draw.
void PaintGlyph(const GlyphShape& shape, SDL_Color color, std::uint32_t* out) {
  const std::uint32_t rgb = (static_cast<std::uint32_t>(color.r) << 16) |
                            (static_cast<std::uint32_t>(color.g) << 8) | color.b;
  const std::size_t count = shape.coverage.size();
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = rgb | static_cast<std::uint32_t>(shape.coverage[i]) << 24;
  }
}

bool Text::Open(SDL_Renderer* renderer, bool software) {
  renderer_ = renderer;
  drawnOnce_ = software;
  // Initialised once however often Open is called, so that the single TTF_Quit in Close balances
  // it.
  if (!ttf_) ttf_ = TTF_Init() == 0;
  return ttf_;
}

// Needs the renderer still alive, since destroying a renderer frees its textures too. Fonts are
// closed before SDL_ttf shuts down. The font file paths found so far are kept, so reopening does
// not search again.
void Text::Close() {
  for (auto& font : fonts_) {
    for (auto& [codePoint, glyph] : font->glyphs) {
      for (Painted& painted : glyph.colors) {
        if (painted.texture != nullptr) SDL_DestroyTexture(painted.texture);
      }
    }
    if (font->ttf != nullptr) TTF_CloseFont(font->ttf);
  }
  fonts_.clear();
  defaultFonts_.clear();
  warmFont_ = 0;
  warmNext_ = 0;
  if (ttf_) TTF_Quit();
  ttf_ = false;
  renderer_ = nullptr;
}

int Text::CreateFont(const char* face, int size, int thickness) {
  if (!ttf_ || size <= 0) return -1;
  const bool mincho = IsMincho(face);
  std::string& file = mincho ? minchoFile_ : gothicFile_;
  bool& resolved = mincho ? resolvedMincho_ : resolvedGothic_;
  if (!resolved) {
    file = ResolveJapaneseFont(face);
    // Set even when no file was found, so a failed search is not repeated for every font. The
    // first face asked for in each of the two families settles the file for that family.
    resolved = true;
  }
  if (file.empty()) return -1;
  // At 72 dpi a point is a pixel: the em square is `size` pixels high.
  TTF_Font* ttf = TTF_OpenFontDPI(file.c_str(), size, 72, 72);
  if (ttf == nullptr) return -1;
  if (thickness >= 7) TTF_SetFontStyle(ttf, TTF_STYLE_BOLD);
  auto font = std::make_unique<Font>();
  font->ttf = ttf;
  font->lineHeight = TTF_FontLineSkip(ttf);
  font->glyphs.reserve(512);
  fonts_.push_back(std::move(font));
  return static_cast<int>(fonts_.size()) - 1;
}

bool Text::WarmUp(int glyphs) {
  // Digits, signs and Latin letters: what the game's numbers are made of,
  // each with textures for a few colors.
  constexpr char32_t kFirst = 0x21, kEnd = 0x7F;
  while (glyphs > 0 && warmFont_ < fonts_.size()) {
    Font& font = *fonts_[warmFont_];
    if (warmNext_ < kFirst) warmNext_ = kFirst;
    if (warmNext_ >= kEnd) {
      ++warmFont_;
      warmNext_ = kFirst;
      continue;
    }
    // Asked before GlyphOf, which inserts the glyph. One already in the cache may hold textures,
    // and the loop below would overwrite their pointers.
    const bool seen = font.glyphs.find(warmNext_) != font.glyphs.end();
    Glyph& glyph = GlyphOf(font, warmNext_++);
    // Glyphs already seen and blank ones are passed over without using up the budget, which counts
    // only glyphs given textures here.
    if (seen || glyph.shape.w <= 0) continue;
    // NewTexture does its blank first draw only if the scratch buffer covers the glyph, so the
    // buffer grows first.
    if (paint_.size() < glyph.shape.coverage.size()) paint_.resize(glyph.shape.coverage.size());
    for (int k = 0; k < kColorsMadeAhead; ++k) glyph.colors[k].texture = NewTexture(glyph.shape);
    --glyphs;
  }
  return warmFont_ < fonts_.size();
}

int Text::DefaultFont(int size) {
  auto it = defaultFonts_.find(size);
  if (it != defaultFonts_.end()) return it->second;
  const int handle = CreateFont(nullptr, size, 6);
  // A failure is remembered as well: the size keeps giving -1 until Close empties the map.
  defaultFonts_.emplace(size, handle);
  return handle;
}

// The returned reference survives later insertions, because an unordered_map does not move its
// elements when it rehashes. A glyph that fails to render is cached with an empty shape and not
// tried again.
Text::Glyph& Text::GlyphOf(Font& font, char32_t codePoint) {
  auto it = font.glyphs.find(codePoint);
  if (it != font.glyphs.end()) return it->second;
  Glyph glyph;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(font.ttf, codePoint, &minX, &maxX, &minY, &maxY, &advance) == 0) {
    glyph.advance = advance;
    // A glyph reaching left of the pen, say minX = -2, is shifted by -2 when drawn; a minX of 3
    // leaves the offset at 0.
    glyph.xOffset = minX < 0 ? minX : 0;
  }
  // The space and the ideographic space have no ink, so they keep just their advance.
  if (codePoint != ' ' && codePoint != 0x3000) {
    SDL_Surface* surface =
        TTF_RenderGlyph32_Blended(font.ttf, codePoint, SDL_Color{255, 255, 255, 255});
    glyph.shape = ShapeOf(surface);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  return font.glyphs.emplace(codePoint, std::move(glyph)).first->second;
}

// May clear the scratch buffer, so a glyph must be painted into it after this call, not before.
SDL_Texture* Text::NewTexture(const GlyphShape& shape) {
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, shape.w, shape.h);
  if (texture == nullptr) return nullptr;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  if (drawnOnce_) {
    // SDL's software renderer sets up (and allocates for) the blit of a
    // texture the first time it is drawn: do that now, while nothing is
    // shown, rather than in the middle of the game. The glyph is still
    // blank, so the picture keeps what it had.
    std::fill_n(paint_.begin(), std::min(paint_.size(), shape.coverage.size()), 0u);
    if (paint_.size() >= shape.coverage.size()) {
      SDL_UpdateTexture(texture, nullptr, paint_.data(),
                        shape.w * static_cast<int>(sizeof(std::uint32_t)));
      const SDL_Rect pixel{0, 0, 1, 1};
      SDL_RenderCopy(renderer_, texture, &pixel, &pixel);
    }
  }
  return texture;
}

// The result may be repainted in another color by a later call for the same glyph, so it is meant
// for immediate use. Null means there is nothing to draw or SDL failed.
SDL_Texture* Text::TextureOf(Glyph& glyph, SDL_Color color, bool translucent) {
  const GlyphShape& shape = glyph.shape;
  if (shape.w <= 0) return nullptr;
  // A texture drawn both opaque and translucent would make SDL set up its
  // blit anew at every change: each way has textures of its own.
  const std::uint32_t key = (static_cast<std::uint32_t>(color.r) << 16) |
                            (static_cast<std::uint32_t>(color.g) << 8) | color.b |
                            (translucent ? 1u << 24 : 0u);
  for (Painted& painted : glyph.colors) {
    // The painted flag matters because a fresh entry's key is 0, which is also the key of opaque
    // black.
    if (painted.painted && painted.key == key) {
      painted.lastUse = ++uses_;
      return painted.texture;
    }
  }
  // A texture made but not painted yet, else a new one, else the one used
  // longest ago (of those drawn the same way, if there is one).
  Painted* chosen = nullptr;
  for (Painted& painted : glyph.colors) {
    if (painted.texture != nullptr && !painted.painted) {
      chosen = &painted;
      break;
    }
  }
  if (paint_.size() < shape.coverage.size()) paint_.resize(shape.coverage.size());
  for (Painted& painted : glyph.colors) {
    if (chosen != nullptr) break;
    if (painted.texture == nullptr) {
      painted.texture = NewTexture(shape);
      if (painted.texture == nullptr) return nullptr;
      chosen = &painted;
    }
  }
  // Reached with nothing chosen only when all the glyph's textures are painted. The first pass
  // looks among those of the same opacity; if all six are opaque and a translucent one is wanted,
  // it finds none and the second pass takes the least recently used of all.
  for (bool sameWay : {true, false}) {
    if (chosen != nullptr) break;
    for (Painted& painted : glyph.colors) {
      if (sameWay && (painted.key >> 24) != (key >> 24)) continue;
      if (chosen == nullptr || painted.lastUse < chosen->lastUse) chosen = &painted;
    }
  }
  PaintGlyph(shape, color, paint_.data());
  if (SDL_UpdateTexture(chosen->texture, nullptr, paint_.data(),
                        shape.w * static_cast<int>(sizeof(std::uint32_t))) != 0) {
    // The old key no longer counts, so the entry cannot match a lookup and is first in line to be
    // painted next time.
    chosen->painted = false;
    return nullptr;
  }
  chosen->key = key;
  chosen->painted = true;
  chosen->lastUse = ++uses_;
  return chosen->texture;
}

void Text::Prepare(int fontHandle, const char* text, SDL_Color color) {
  if (text == nullptr || fontHandle < 0 || static_cast<std::size_t>(fontHandle) >= fonts_.size())
    return;
  Font& font = *fonts_[static_cast<std::size_t>(fontHandle)];
  while (*text != '\0') {
    const char32_t codePoint = NextCodePoint(text);
    if (codePoint != '\n') TextureOf(GlyphOf(font, codePoint), color, false);
  }
}

Text::Held Text::held() const {
  Held held;
  for (const auto& font : fonts_) {
    held.glyphs += font->glyphs.size();
    for (const auto& [codePoint, glyph] : font->glyphs) {
      // Adds 1 for each existing texture, including those made ahead and not yet painted.
      for (const Painted& painted : glyph.colors) held.textures += painted.texture != nullptr;
    }
  }
  return held;
}

void Text::Draw(int fontHandle, int x, int y, const char* text, SDL_Color color, Uint8 alpha) {
  if (text == nullptr || fontHandle < 0 || static_cast<std::size_t>(fontHandle) >= fonts_.size())
    return;
  Font& font = *fonts_[static_cast<std::size_t>(fontHandle)];
  int penX = x;
  int penY = y;
  // Glyph coverage is always blended; BlendMode::None means full opacity.
  while (*text != '\0') {
    const char32_t codePoint = NextCodePoint(text);
    if (codePoint == '\n') {
      penX = x;
      penY += font.lineHeight;
      continue;
    }
    Glyph& glyph = GlyphOf(font, codePoint);
    if (SDL_Texture* texture = TextureOf(glyph, color, alpha != 255)) {
      // Set at every draw, since the key records only whether the text is translucent: alpha 100
      // and alpha 200 share one texture.
      SDL_SetTextureAlphaMod(texture, alpha);
      const SDL_Rect dst{penX + glyph.xOffset + glyph.shape.x, penY + glyph.shape.y, glyph.shape.w,
                         glyph.shape.h};
      SDL_RenderCopy(renderer_, texture, nullptr, &dst);
    }
    // Advances even when no texture was drawn, which is how spaces take up room.
    penX += glyph.advance;
  }
}

}  // namespace hb::sdl
