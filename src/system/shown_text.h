// Outside text (paths, options, replay lines) as a message shows it: on one
// line, whatever bytes it holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace hb {

// What ShowText wrote.
struct ShownText {
  std::size_t size = 0;  // bytes written to out, without the terminating zero
  bool whole = true;     // false when text was cut to fit
};

// Writes text to out (capacity bytes, the terminating zero included) with
// control characters, and bytes that are not UTF-8, as \xNN. It stops
// before a character or an \xNN that does not fit, never in the middle of
// one. Allocates nothing, so a save can report in the middle of a frame.
// Four bytes of out for each byte of text, and one more, always suffice.
ShownText ShowText(std::string_view text, char* out, std::size_t capacity);

}  // namespace hb
