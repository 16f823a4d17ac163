// Finding the fonts for the game's texts on Windows: the IPA fonts that come
// with the game in its "fonts" folder first, so that every machine draws the
// same letters; then the Japanese faces Windows itself may have.
#include <cstdlib>
#include <string>

#include "media_sdl/font_files.h"
#include "system/files.h"

namespace hb::sdl {

std::string ResolveJapaneseFont(const char* face) {
  const bool mincho = IsMincho(face);
  const std::string own = ProgramFolder() + "/fonts/";
  const std::string ownFirst = own + (mincho ? "ipam.ttf" : "ipag.ttf");
  if (CanRead(ownFirst.c_str())) return ownFirst;
  const std::string ownOther = own + (mincho ? "ipag.ttf" : "ipam.ttf");
  if (CanRead(ownOther.c_str())) return ownOther;

  const char* windows = std::getenv("WINDIR");
  const std::string system =
      std::string(windows != nullptr ? windows : "C:\\Windows") + "\\Fonts\\";
  static const char* const kGothic[] = {"msgothic.ttc", "YuGothM.ttc", "meiryo.ttc", "msmincho.ttc",
                                        "yumin.ttf"};
  static const char* const kMincho[] = {"msmincho.ttc", "yumin.ttf", "msgothic.ttc", "YuGothM.ttc",
                                        "meiryo.ttc"};
  for (const char* name : mincho ? kMincho : kGothic) {
    const std::string file = system + name;
    if (CanRead(file.c_str())) return file;
  }
  return {};
}

}  // namespace hb::sdl
