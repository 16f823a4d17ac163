#include <cstdio>

#include "assets.h"
#include "backgrounds.h"
#include "sprites.h"

namespace assetgen {

bool Save(const Canvas& c, const std::filesystem::path& file, PngKind kind) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (SavePng(c, file.string(), kind)) return true;
  std::fprintf(stderr, "assetgen: cannot write %s\n", file.string().c_str());
  return false;
}

bool WritePictures(const std::filesystem::path& buildDir) {
  const std::filesystem::path graph = buildDir / "graph";
  bool ok = Save(TomatoStrip(), graph / "tomato.png", PngKind::kKeyed);
  ok = Save(PotatoPicture(), graph / "jagaimo.png", PngKind::kKeyed) && ok;
  ok = Save(CannonPicture(), graph / "jagaimoho.png", PngKind::kKeyed) && ok;
  ok = Save(RailPiece(), graph / "rail.png", PngKind::kKeyed) && ok;
  ok = Save(GrassTile(), graph / "kusa32.png", PngKind::kKeyed) && ok;
  ok = Save(TitleBackground(), graph / "hittomato.png", PngKind::kOpaque) && ok;
  ok = Save(OptionsBackground(), graph / "configtomato.png", PngKind::kOpaque) && ok;
  ok = Save(ResultBackground(), graph / "result.png", PngKind::kOpaque) && ok;
  Canvas howTo(640, 480);
  if (HowToPage(howTo)) {
    ok = Save(howTo, graph / "tomatreadme.png", PngKind::kOpaque) && ok;
  } else {
    ok = false;
  }
  for (int size : {64, 256}) {
    const std::filesystem::path icon =
        buildDir / "icons" / std::to_string(size) / "hatakebuster.png";
    ok = Save(TomatoIcon(size), icon, PngKind::kAlpha) && ok;
  }
  return ok;
}

}  // namespace assetgen
