/*
 * Copies text of unknown origin into a fixed buffer, escaping ASCII control characters and
 * whatever is not valid UTF-8. ShowText walks the input and at each step has Utf8Length judge the
 * rest of it: a valid character is copied as it stands, anything else becomes a four-byte escape.
 * The size reached so far is also the write position, so each piece is measured whole before any
 * of it is written.
 */
#include "system/shown_text.h"

#include <cstdint>
#include <cstring>

namespace hb {
namespace {

// How many bytes the UTF-8 character at the start of text takes, 0 when
// it is not one (a stray continuation byte, a cut or overlong sequence, a
// surrogate or a value past U+10FFFF).
std::size_t Utf8Length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (at(i) & 0x3F);
  }
  // Indexed by length, to refuse a character spelled with more bytes than it needs: C0 80 gives 0,
  // below 0x80, and is shown as \xC0\x80.
  static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

ShownText ShowText(std::string_view text, char* out, std::size_t capacity) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  ShownText shown;
  if (capacity == 0) {
    shown.whole = text.empty();
    return shown;
  }
  const std::size_t room = capacity - 1;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = Utf8Length(text.substr(i));
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool escaped = length == 0 || byte < 0x20 || byte == 0x7F;
    const std::size_t needed = escaped ? 4 : length;
    if (shown.size + needed > room) break;
    if (escaped) {
      out[shown.size] = '\\';
      out[shown.size + 1] = 'x';
      out[shown.size + 2] = kHex[byte >> 4];
      out[shown.size + 3] = kHex[byte & 0xF];
      // One byte only, so that the byte after a bad lead is judged afresh: E3 41 is shown as
      // \xE3A.
      i += 1;
    } else {
      std::memcpy(out + shown.size, text.data() + i, length);
      i += length;
    }
    shown.size += needed;
  }
  out[shown.size] = '\0';
  shown.whole = i == text.size();
  return shown;
}

}  // namespace hb
