// Finding the fonts for the game's texts in the web build: the IPA fonts
// packed with the page under /fonts; under Node, whose programs see the real
// file system, Debian's installed IPA fonts.
#include <string>

#include "media_sdl/font_files.h"
#include "system/files.h"

namespace hb::sdl {

std::string ResolveJapaneseFont(const char* face) {
  const bool mincho = IsMincho(face);
  const char* const gothic[] = {"/fonts/ipag.ttf",
                                "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"};
  const char* const minchoFiles[] = {"/fonts/ipam.ttf",
                                     "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"};
  for (const auto* files : {mincho ? minchoFiles : gothic, mincho ? gothic : minchoFiles}) {
    for (int i = 0; i < 2; ++i) {
      if (CanRead(files[i])) return files[i];
    }
  }
  return {};
}

}  // namespace hb::sdl
