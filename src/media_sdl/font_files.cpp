/*
 * The match is a case-sensitive substring search; a null face is not Mincho.
 */
#include "media_sdl/font_files.h"

#include <cstring>

namespace hb::sdl {

bool IsMincho(const char* face) {
  return face != nullptr &&
         (std::strstr(face, "明朝") != nullptr || std::strstr(face, "Mincho") != nullptr ||
          std::strstr(face, "mincho") != nullptr);
}

}  // namespace hb::sdl
