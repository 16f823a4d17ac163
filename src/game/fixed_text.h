// The texts the game draws as they stand: captions, labels, rank titles,
// the fixed parts of its formats, and the glyphs its numbers are made of.
// Each screen lists its own where it draws them, with the font and every
// color they are drawn in, so that start-up can make all of their glyphs
// before the first frame (Media::PrepareText).
#pragma once

#include <vector>

#include "media/media.h"

namespace hb {

struct FixedText {
  int font = -1;
  const char* text = "";  // a text, or a format of the game's own
  Color color = 0;
};

// What a number is drawn with, padding and sign included.
inline constexpr const char* kNumberGlyphs = " -0123456789";

using FixedTexts = std::vector<FixedText>;

}  // namespace hb
