// Finding the fonts for the game's texts through fontconfig.
#include <fontconfig/fontconfig.h>

#include "media_sdl/font_files.h"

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

}  // namespace

std::string ResolveJapaneseFont(const char* face) {
  // fontconfig's own configuration, read from disk the first time only: a
  // second face costs a few matches instead of reading every cache again.
  FcConfig* config = FcConfigReference(nullptr);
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

}  // namespace hb::sdl
