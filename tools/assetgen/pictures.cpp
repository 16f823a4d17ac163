#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets.h"
#include "backgrounds.h"
#include "game/asset_manifest.h"
#include "sprites.h"

namespace assetgen {

namespace {

constexpr int kWindowIconSize = 64;
constexpr int kDesktopIconSize = 256;
// Every size of the tomato icon: the window's, the desktop's, and the
// smaller ones a desktop shows in menus and lists. The Windows icon
// (icons/hatakebuster.ico) holds them all.
constexpr int kIconSizes[] = {16, 32, 48, kWindowIconSize, kDesktopIconSize};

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

void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int b = 0; b < bytes; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

// A Windows icon file of PNG pictures (one entry per size, as Windows
// Vista and later read them).
bool WriteIco(const std::vector<std::filesystem::path>& pngs, const std::vector<int>& sizes,
              const std::filesystem::path& file) {
  std::vector<std::string> images;
  for (const std::filesystem::path& png : pngs) {
    std::ifstream in(png, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) return false;
    images.push_back(bytes.str());
  }
  std::string out;
  PutLittle(out, 0, 2);  // reserved
  PutLittle(out, 1, 2);  // an icon
  PutLittle(out, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = sizes[i];
    PutLittle(out, size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);  // 0 means 256
    PutLittle(out, size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);
    PutLittle(out, 0, 1);   // no palette
    PutLittle(out, 0, 1);   // reserved
    PutLittle(out, 1, 2);   // planes
    PutLittle(out, 32, 2);  // bits per pixel
    PutLittle(out, static_cast<std::uint32_t>(images[i].size()), 4);
    PutLittle(out, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  std::ofstream ico(file, std::ios::binary);
  ico.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(ico);
}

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
  const std::filesystem::path iconRoot = windowIcon.parent_path().parent_path();
  std::vector<std::filesystem::path> icons;
  std::vector<int> sizes;
  for (int size : kIconSizes) {
    icons.push_back(iconRoot / std::to_string(size) / windowIcon.filename());
    sizes.push_back(size);
    ok = Save(TomatoIcon(size), icons.back(), PngKind::kAlpha) && ok;
  }
  const std::filesystem::path ico = iconRoot / windowIcon.filename().replace_extension(".ico");
  if (ok && !WriteIco(icons, sizes, ico)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", ico.string().c_str());
    ok = false;
  }
  return ok;
}

}  // namespace assetgen
