// Words of outside input (options, replay lines, file names) as messages
// show them: cut to a readable length and kept on one line, however long or
// strange the input was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hb {

// The most bytes of one word a message shows; a longer word is cut at a
// character boundary and ends in "...".
inline constexpr std::size_t kShownWordBytes = 100;

// The word cut to kShownWordBytes, with control characters and bytes that
// are not UTF-8 shown as \xNN.
std::string ShownWord(std::string_view word);
// The same in double quotes.
std::string QuotedWord(std::string_view word);

}  // namespace hb
