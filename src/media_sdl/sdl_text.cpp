#include "media_sdl/sdl_text.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace hb::sdl {

namespace {

// あ, ト, 終: a font without them does not cover Japanese.
constexpr FcChar32 kJapaneseProbe[] = {0x3042, 0x30C8, 0x7D42};

bool CoversJapanese(FcPattern* font) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  for (FcChar32 c : kJapaneseProbe) {
    if (!FcCharSetHasChar(charset, c)) return false;
  }
  return true;
}

std::string FileOf(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(file);
}

// The best match for a fontconfig pattern string, if it covers Japanese.
std::string MatchJapanese(FcConfig* config, const char* patternText) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(patternText));
  if (pattern == nullptr) return {};
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(config, pattern, &result);
  std::string file;
  if (font != nullptr) {
    if (CoversJapanese(font)) file = FileOf(font);
    FcPatternDestroy(font);
  }
  FcPatternDestroy(pattern);
  return file;
}

// Any installed font that covers Japanese.
std::string AnyJapanese(FcConfig* config) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* charset = FcCharSetCreate();
  for (FcChar32 c : kJapaneseProbe) FcCharSetAddChar(charset, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  std::string file;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont && file.empty(); ++i) {
      if (CoversJapanese(set->fonts[i])) file = FileOf(set->fonts[i]);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(charset);
  FcPatternDestroy(pattern);
  return file;
}

bool IsMincho(const char* face) {
  return face != nullptr &&
         (std::strstr(face, "明朝") != nullptr || std::strstr(face, "Mincho") != nullptr ||
          std::strstr(face, "mincho") != nullptr);
}

}  // namespace

std::string ResolveJapaneseFont(const char* face) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return {};
  const bool mincho = IsMincho(face);
  // Metric-compatible stand-ins for the MS faces first, then what the name
  // itself matches, then the generic family for Japanese, then anything.
  std::string file = MatchJapanese(config, mincho ? "IPAMincho" : "IPAGothic");
  if (file.empty() && face != nullptr && *face != '\0') {
    std::string escaped;
    for (const char* p = face; *p != '\0'; ++p) {
      if (*p == '-' || *p == ':' || *p == ',' || *p == '\\') escaped += '\\';
      escaped += *p;
    }
    file = MatchJapanese(config, escaped.c_str());
  }
  if (file.empty()) file = MatchJapanese(config, mincho ? "serif:lang=ja" : "sans-serif:lang=ja");
  if (file.empty()) file = AnyJapanese(config);
  FcConfigDestroy(config);
  return file;
}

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
      text += i;
      return 0xFFFD;
    }
    code = (code << 6) | (p[i] & 0x3F);
  }
  text += length;
  return code;
}

bool Text::Open(SDL_Renderer* renderer) {
  renderer_ = renderer;
  if (!ttf_) ttf_ = TTF_Init() == 0;
  return ttf_;
}

void Text::Close() {
  for (auto& font : fonts_) {
    for (auto& [key, glyph] : font->glyphs) {
      if (glyph.texture != nullptr) SDL_DestroyTexture(glyph.texture);
    }
    if (font->ttf != nullptr) TTF_CloseFont(font->ttf);
  }
  fonts_.clear();
  defaultFonts_.clear();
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
  fonts_.push_back(std::move(font));
  return static_cast<int>(fonts_.size()) - 1;
}

int Text::DefaultFont(int size) {
  auto it = defaultFonts_.find(size);
  if (it != defaultFonts_.end()) return it->second;
  const int handle = CreateFont(nullptr, size, 6);
  defaultFonts_.emplace(size, handle);
  return handle;
}

const Text::Glyph& Text::GlyphOf(Font& font, char32_t codePoint, SDL_Color color) {
  const std::uint64_t key = (static_cast<std::uint64_t>(color.r) << 48) |
                            (static_cast<std::uint64_t>(color.g) << 40) |
                            (static_cast<std::uint64_t>(color.b) << 32) | codePoint;
  auto it = font.glyphs.find(key);
  if (it != font.glyphs.end()) return it->second;
  Glyph glyph;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(font.ttf, codePoint, &minX, &maxX, &minY, &maxY, &advance) == 0) {
    glyph.advance = advance;
    glyph.xOffset = minX < 0 ? minX : 0;
  }
  if (codePoint != ' ' && codePoint != 0x3000) {
    SDL_Surface* surface =
        TTF_RenderGlyph32_Blended(font.ttf, codePoint, SDL_Color{color.r, color.g, color.b, 255});
    if (surface != nullptr) {
      glyph.texture = SDL_CreateTextureFromSurface(renderer_, surface);
      glyph.width = surface->w;
      glyph.height = surface->h;
      SDL_FreeSurface(surface);
      if (glyph.texture != nullptr) SDL_SetTextureBlendMode(glyph.texture, SDL_BLENDMODE_BLEND);
    }
  }
  return font.glyphs.emplace(key, glyph).first->second;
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
    const Glyph& glyph = GlyphOf(font, codePoint, color);
    if (glyph.texture != nullptr) {
      SDL_SetTextureAlphaMod(glyph.texture, alpha);
      const SDL_Rect dst{penX + glyph.xOffset, penY, glyph.width, glyph.height};
      SDL_RenderCopy(renderer_, glyph.texture, nullptr, &dst);
    }
    penX += glyph.advance;
  }
}

}  // namespace hb::sdl
