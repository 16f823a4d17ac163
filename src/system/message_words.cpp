#include "system/message_words.h"

#include "system/shown_text.h"

namespace hb {

std::string ShownWord(std::string_view word) {
  // Control characters, and bytes that are not UTF-8, are shown as \xNN:
  // the message stays one line of text whatever the word holds. What is
  // shown is cut to kShownWordBytes, never in the middle of a character or
  // of an \xNN.
  char buffer[kShownWordBytes + 1];
  const ShownText shown = ShowText(word, buffer, sizeof buffer);
  std::string result(buffer, shown.size);
  if (!shown.whole) result += "...";
  return result;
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
