#include "server/names.h"

#include <cstdint>
#include <vector>

namespace hb::server {
namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

struct Range {
  char32_t first, last;
};

// Control (Cc), format (Cf), line and paragraph separators, private use and
// noncharacters: nothing a name may hold.
constexpr Range kUnprintable[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
    {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

bool Printable(char32_t cp) {
  if ((cp & 0xFFFE) == 0xFFFE) return false;  // U+xxFFFE and U+xxFFFF
  for (const Range& r : kUnprintable) {
    if (cp >= r.first && cp <= r.last) return false;
  }
  return true;
}

// Space separators (Zs): not at either end of a name.
bool IsSpace(char32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

bool ValidPlayerName(const std::string& name, std::string& why) {
  std::vector<char32_t> cps;
  if (!DecodeUtf8(name, cps)) {
    why = "the name is not UTF-8";
    return false;
  }
  if (cps.empty() || cps.size() > static_cast<std::size_t>(kMaxNameCharacters)) {
    why = "a name is 1 to 16 characters";
    return false;
  }
  for (const char32_t cp : cps) {
    if (!Printable(cp)) {
      why = "a name holds only printable characters";
      return false;
    }
  }
  if (IsSpace(cps.front()) || IsSpace(cps.back())) {
    why = "a name neither starts nor ends with a space";
    return false;
  }
  return true;
}

std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace hb::server
