#include "app/message_words.h"

#include <cstdint>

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
  static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string ShownWord(std::string_view word) {
  // Control characters, and bytes that are not UTF-8, are shown as \xNN:
  // the message stays one line of text whatever the word holds. What is
  // shown is cut to kShownWordBytes, never in the middle of a character or
  // of an \xNN.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(kShownWordBytes + 3);
  std::size_t i = 0;
  while (i < word.size()) {
    const std::size_t length = Utf8Length(word.substr(i));
    const auto byte = static_cast<unsigned char>(word[i]);
    const bool escaped = length == 0 || byte < 0x20 || byte == 0x7F;
    const std::size_t taken = escaped ? 1 : length;
    if (shown.size() + (escaped ? 4 : length) > kShownWordBytes) break;
    if (escaped) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown.append(word.substr(i, length));
    }
    i += taken;
  }
  if (i < word.size()) shown += "...";
  return shown;
}

std::string QuotedWord(std::string_view word) {
  // Appended rather than added up: GCC 12 for Windows warns, wrongly, that
  // "\"" + std::string may copy overlapping bytes.
  std::string quoted(1, '"');
  quoted += ShownWord(word);
  quoted += '"';
  return quoted;
}

}  // namespace hb
