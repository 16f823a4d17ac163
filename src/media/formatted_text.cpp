/*
 * Formats into a 256-byte buffer, so text beyond 255 bytes is cut off, then draws it through
 * Media.
 */
#include <cstdarg>
#include <cstdio>

#include "media/media.h"

namespace hb {

void DrawFormattedText(Media& media, int x, int y, Color color, int font, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  media.DrawTextWithFont(x, y, text, color, font);
}

}  // namespace hb
