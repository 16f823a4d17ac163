/*
 * Finds the font file through fontconfig and turns strings into pixels with SDL_ttf. Write and
 * InkOf both render a string to a temporary surface and read only its alpha: Write blends it into
 * the canvas through Blit, InkOf takes its bounding box. SDL_ttf must be initialised before a pen
 * is made and stay so until the pen is gone.
 */
#include "text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace assetgen {

std::string FindGameFont() {
  std::string file;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcChar8* path = nullptr;
  FcChar8* family = nullptr;
  // fontconfig offers the closest font when the wanted one is not installed, so the family name
  // has to be checked. The path belongs to the match, so it is copied before the pattern is
  // destroyed.
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
      std::string(reinterpret_cast<const char*>(family)).find("IPAGothic") == 0) {
    file = reinterpret_cast<const char*>(path);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return file;
}

TextPen::TextPen(const std::string& fontFile, int size)
    : font_(TTF_OpenFont(fontFile.c_str(), size)) {}

TextPen::~TextPen() {
  if (font_ != nullptr) TTF_CloseFont(font_);
}

int TextPen::Width(const std::string& utf8) {
  int w = 0, h = 0;
  if (font_ == nullptr || TTF_SizeUTF8(font_, utf8.c_str(), &w, &h) != 0) return 0;
  return w;
}

TextPen::Ink TextPen::InkOf(const std::string& utf8) {
  Ink ink;
  if (font_ == nullptr) return ink;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font_, utf8.c_str(), white);
  if (glyphs == nullptr) return ink;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(glyphs);
  if (rgba == nullptr) return ink;
  const auto* base = static_cast<const std::uint8_t*>(rgba->pixels);
  bool any = false;
  for (int j = 0; j < rgba->h; ++j) {
    for (int i = 0; i < rgba->w; ++i) {
      if (base[j * rgba->pitch + 4 * i + 3] == 0) continue;
      // The first inked pixel replaces the all-zero box; otherwise the minimum would hold x0 and
      // y0 at 0.
      if (!any) ink = Ink{i, j, i + 1, j + 1};
      any = true;
      ink = Ink{std::min(ink.x0, i), std::min(ink.y0, j), std::max(ink.x1, i + 1),
                std::max(ink.y1, j + 1)};
    }
  }
  SDL_FreeSurface(rgba);
  return ink;
}

// Renders in white because only the alpha is used, as coverage for `color`. Needs an open font,
// which Write checks first.
void TextPen::Blit(Canvas& c, int x, int y, const std::string& utf8, Color color) {
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font_, utf8.c_str(), white);
  if (glyphs == nullptr) return;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(glyphs);
  if (rgba == nullptr) return;
  const auto* base = static_cast<const std::uint8_t*>(rgba->pixels);
  for (int j = 0; j < rgba->h; ++j)
    for (int i = 0; i < rgba->w; ++i)
      c.Blend(x + i, y + j, color, static_cast<float>(base[j * rgba->pitch + 4 * i + 3]) / 255.0f);
  SDL_FreeSurface(rgba);
}

int TextPen::Write(Canvas& c, int x, int y, const std::string& utf8, Color color, int outline,
                   Color rim) {
  if (font_ == nullptr) return 0;
  if (outline > 0) {
    // An outlined picture is larger by `outline` on each side, so it starts that much further up
    // and left to stay centred under the letters. The outline must go back to 0 before the letters
    // are drawn and measured.
    TTF_SetFontOutline(font_, outline);
    Blit(c, x - outline, y - outline, utf8, rim);
    TTF_SetFontOutline(font_, 0);
  }
  Blit(c, x, y, utf8, color);
  return Width(utf8);
}

}  // namespace assetgen
