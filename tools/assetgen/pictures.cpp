#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "assets.h"
#include "backgrounds.h"
#include "game/asset_manifest.h"
#include "sprites.h"

namespace assetgen {

namespace {

constexpr int kWindowIconSize = 64;
constexpr int kDesktopIconSize = 256;

struct Picture {
  const char* path;
  Canvas (*paint)();
  PngKind kind;
};

// Every picture of the game but the how-to page and the options picture,
// which need the game's font and may fail.
constexpr Picture kPictures[] = {
    {hb::kTomatoStripPicture, TomatoStrip, PngKind::kKeyed},
    {hb::kPotatoPicture, PotatoPicture, PngKind::kKeyed},
    {hb::kCannonPicture, CannonPicture, PngKind::kKeyed},
    {hb::kRailPicture, RailPiece, PngKind::kKeyed},
    {hb::kGrassPicture, GrassTile, PngKind::kOpaque},
    {hb::kTitlePicture, TitleBackground, PngKind::kOpaque},
    {hb::kResultsPicture, ResultBackground, PngKind::kOpaque},
};

// Every picture the game loads is painted exactly once.
constexpr bool EveryPictureOnce() {
  for (std::string_view wanted : hb::kPictureFiles) {
    int painted = wanted == hb::kHowToPicture || wanted == hb::kOptionsPicture ? 1 : 0;
    for (const Picture& p : kPictures) painted += wanted == p.path ? 1 : 0;
    if (painted != 1) return false;
  }
  return std::size(kPictures) + 2 == std::size(hb::kPictureFiles);
}
static_assert(EveryPictureOnce(), "every picture the game loads needs exactly one painter");

}  // namespace

bool Save(const Canvas& c, const std::filesystem::path& file, PngKind kind) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (SavePng(c, file.string(), kind)) return true;
  std::fprintf(stderr, "assetgen: cannot write %s\n", file.string().c_str());
  return false;
}

bool WritePictures(const std::filesystem::path& buildDir) {
  bool ok = true;
  for (const Picture& p : kPictures) ok = Save(p.paint(), buildDir / p.path, p.kind) && ok;
  struct FontPicture {
    const char* path;
    bool (*paint)(Canvas&);
  };
  for (const FontPicture& p : {FontPicture{hb::kHowToPicture, HowToPage},
                               FontPicture{hb::kOptionsPicture, OptionsBackground}}) {
    Canvas page(640, 480);
    ok = p.paint(page) && Save(page, buildDir / p.path, PngKind::kOpaque) && ok;
  }
  // The window's icon, where the built game looks for it, and the same
  // tomato larger for the desktop; each icon's folder is named by its size.
  const std::filesystem::path windowIcon = buildDir / hb::kBuiltIcon;
  if (windowIcon.parent_path().filename() != std::to_string(kWindowIconSize)) {
    std::fprintf(stderr, "assetgen: the window icon %s is not in a folder named %d\n",
                 hb::kBuiltIcon, kWindowIconSize);
    ok = false;
  }
  ok = Save(TomatoIcon(kWindowIconSize), windowIcon, PngKind::kAlpha) && ok;
  const std::filesystem::path desktopIcon = windowIcon.parent_path().parent_path() /
                                            std::to_string(kDesktopIconSize) /
                                            windowIcon.filename();
  ok = Save(TomatoIcon(kDesktopIconSize), desktopIcon, PngKind::kAlpha) && ok;
  return ok;
}

}  // namespace assetgen
