#include "app/message_words.h"

namespace hb {

std::string ShownWord(std::string_view word) {
  bool cut = false;
  if (word.size() > kShownWordBytes) {
    std::size_t end = kShownWordBytes;
    // Back to the first byte of a UTF-8 character.
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
    word = word.substr(0, end);
    cut = true;
  }
  std::string shown(word);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  if (cut) shown += "...";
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
