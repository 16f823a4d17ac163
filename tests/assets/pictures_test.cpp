// The generated pictures: sizes, the transparent key color where the game
// needs it (and nowhere else), the tomato's hit zones covered, and every text
// the game writes over a picture readable on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "asset_files.h"
#include "game/asset_manifest.h"
#include "game/round_state.h"
#include "media/media.h"
#include "media_sdl/sdl_media.h"
#include "support/scratch_dir.h"
#include "support/screenshot_file.h"

namespace hb_assets_test {
namespace {

// Keyed sprites are transparent round their edges; backgrounds and the
// grass, which covers the field, never show it.
enum class Kind { kKeyed, kOpaque };

struct PictureCase {
  const char* file;
  int minW, maxW, minH, maxH;
  Kind kind;
};

// The tomato strip as the game cuts it.
constexpr int kCell = hb::kTomatoCellSize;
constexpr int kCells = hb::kTomatoStripCells;

const PictureCase kPictures[] = {
    {hb::kTomatoStripPicture, kCells* kCell, kCells* kCell, kCell, kCell, Kind::kKeyed},
    {hb::kPotatoPicture, 24, 40, 16, 40, Kind::kKeyed},
    {hb::kCannonPicture, 48, 80, 40, 80, Kind::kKeyed},
    {hb::kRailPicture, 16, 64, 64, 64, Kind::kKeyed},
    {hb::kGrassPicture, 32, 32, 32, 32, Kind::kOpaque},
    {hb::kTitlePicture, 640, 640, 480, 480, Kind::kOpaque},
    {hb::kOptionsPicture, 640, 640, 480, 480, Kind::kOpaque},
    {hb::kResultsPicture, 640, 640, 480, 480, Kind::kOpaque},
    {hb::kHowToPicture, 640, 640, 480, 480, Kind::kOpaque},
};

TEST(Pictures, EveryPictureTheGameLoadsIsChecked) {
  for (const char* file : hb::kPictureFiles) {
    bool checked = false;
    for (const PictureCase& c : kPictures) checked |= std::string(c.file) == file;
    EXPECT_TRUE(checked) << file << " has no case below";
  }
}

int CountKey(const SDL_Surface* s, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += PixelAt(s, x, y).IsKey() ? 1 : 0;
  return n;
}

TEST(Pictures, EachDecodesWithItsSizeAndUsesTheKeyOnlyAsTransparency) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    const Surface s = LoadPicture(BuildDir() / c.file);
    ASSERT_TRUE(s) << IMG_GetError();
    EXPECT_GE(s->w, c.minW);
    EXPECT_LE(s->w, c.maxW);
    EXPECT_GE(s->h, c.minH);
    EXPECT_LE(s->h, c.maxH);
    const int keys = CountKey(s.get(), 0, 0, s->w, s->h);
    if (c.kind == Kind::kOpaque) {
      EXPECT_EQ(keys, 0) << "a visible pixel is the transparent green";
      continue;
    }
    EXPECT_LT(keys, s->w * s->h) << "nothing drawn";
    for (const auto& [x, y] : {std::pair{0, 0}, {s->w - 1, 0}, {0, s->h - 1}, {s->w - 1, s->h - 1}})
      EXPECT_TRUE(PixelAt(s.get(), x, y).IsKey()) << "corner " << x << "," << y;
  }
}

TEST(Pictures, LoadingCornerStaysLightForTheBlackLoadingText) {
  const Surface s = LoadPicture(BuildDir() / hb::kOptionsPicture);
  ASSERT_TRUE(s);
  // "ロード中..." is drawn in black from (480, 420), 28 pixels high.
  for (int y = 420; y < 448; ++y)
    for (int x = 480; x < 620; ++x) {
      const Rgba p = PixelAt(s.get(), x, y);
      ASSERT_GT(p.r + p.g + p.b, 3 * 170) << x << "," << y;
    }
}

TEST(TomatoStrip, FallingFramesCoverBothHitZonesAndSplatsCoverTheirZone) {
  const Surface s = LoadPicture(BuildDir() / hb::kTomatoStripPicture);
  ASSERT_TRUE(s);
  constexpr int kUpperX = 38, kUpperY = 28, kLowerX = 38, kLowerY = 56;
  struct Zone {
    int cell, x, y;
  };
  // The three falling frames cover both zones, each splat its own.
  constexpr int kUpperSplat = hb::kTomatoCellUpperSplat, kLowerSplat = hb::kTomatoCellLowerSplat;
  const Zone covered[] = {{0, kUpperX, kUpperY},           {0, kLowerX, kLowerY},
                          {1, kUpperX, kUpperY},           {1, kLowerX, kLowerY},
                          {2, kUpperX, kUpperY},           {2, kLowerX, kLowerY},
                          {kUpperSplat, kUpperX, kUpperY}, {kLowerSplat, kLowerX, kLowerY}};
  for (const Zone& z : covered) {
    // The centre and a ring of points well inside the zone.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {-6, 0}, {6, 0}, {0, -6}, {0, 5}})
      EXPECT_FALSE(PixelAt(s.get(), kCell * z.cell + z.x + dx, z.y + dy).IsKey())
          << "cell " << z.cell << " at " << z.x + dx << "," << z.y + dy;
  }
  for (int cell = 0; cell < kCells; ++cell) {
    SCOPED_TRACE(cell);
    // Every cell has its own picture with transparent surroundings, and the
    // cell border columns stay clear so cells do not bleed into each other.
    const int left = kCell * cell;
    EXPECT_GT(CountKey(s.get(), left, 0, left + kCell, kCell), kCell * kCell / 4);
    EXPECT_EQ(CountKey(s.get(), left, 0, left + 1, kCell), kCell);
  }
}

TEST(TomatoStrip, FallingFramesDifferSoTheAnimationIsVisible) {
  const Surface s = LoadPicture(BuildDir() / hb::kTomatoStripPicture);
  ASSERT_TRUE(s);
  for (int other : {1, 2}) {
    int differing = 0;
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const Rgba a = PixelAt(s.get(), x, y), b = PixelAt(s.get(), kCell * other + x, y);
        differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
      }
    EXPECT_GT(differing, 150) << "frame " << other;
  }
}

// Row or column `a` of a tile must continue into row or column `b` as
// smoothly as neighbouring lines inside the tile continue into each other.
double LineDifference(const SDL_Surface* s, bool rows, int a, int b) {
  const int n = rows ? s->w : s->h;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const Rgba p = rows ? PixelAt(s, i, a) : PixelAt(s, a, i);
    const Rgba q = rows ? PixelAt(s, i, b) : PixelAt(s, b, i);
    sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
  }
  return sum / n;
}

TEST(Tiles, JoinWithoutVisibleSeams) {
  struct TileCase {
    const char* file;
    bool horizontal;  // also tiled side by side
  };
  for (const TileCase& t : {TileCase{hb::kGrassPicture, true}, TileCase{hb::kRailPicture, false}}) {
    SCOPED_TRACE(t.file);
    const Surface s = LoadPicture(BuildDir() / t.file);
    ASSERT_TRUE(s);
    for (bool rows : {true, false}) {
      if (!rows && !t.horizontal) continue;
      const int n = rows ? s->h : s->w;
      double inside = 0;
      for (int i = 0; i + 1 < n; ++i) inside += LineDifference(s.get(), rows, i, i + 1);
      inside /= n - 1;
      EXPECT_LE(LineDifference(s.get(), rows, n - 1, 0), 2.0 * inside + 1.0)
          << (rows ? "top/bottom" : "left/right");
    }
  }
}

TEST(Icons, AreSquareTomatoesOnTransparency) {
  struct IconCase {
    const char* file;
    int size;
  };
  // The window's icon where the game looks for it, and its twin for the
  // desktop.
  for (const IconCase& c :
       {IconCase{hb::kBuiltIcon, 64}, IconCase{"icons/256/hatakebuster.png", 256}}) {
    SCOPED_TRACE(c.file);
    const int size = c.size;
    const Surface s = LoadPicture(BuildDir() / c.file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, size);
    EXPECT_EQ(s->h, size);
    EXPECT_EQ(PixelAt(s.get(), 0, 0).a, 0);
    long opaque = 0, red = 0, green = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const Rgba p = PixelAt(s.get(), x, y);
        if (p.a < 255) continue;
        ++opaque, red += p.r, green += p.g;
      }
    EXPECT_GT(opaque, size * size / 4);
    EXPECT_GT(red, 2 * green) << "mostly tomato red";
  }
}

// ---------------------------------------------------------------- readability

double Linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance and contrast ratio as WCAG defines them.
double Luminance(int r, int g, int b) {
  return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

double Contrast(Rgba p, int r, int g, int b) {
  const double a = Luminance(p.r, p.g, p.b), t = Luminance(r, g, b);
  return (std::max(a, t) + 0.05) / (std::min(a, t) + 0.05);
}

struct Rect {
  int x0, y0, x1, y1;  // x1, y1 excluded
};

// Where the game's own media layer puts ink for a text written in black at
// (x, y): in its default font of 28 pixels, or in the menu font.
enum class Font { kDefault, kMenu };
Rect InkOfText(int x, int y, const char* text, Font font) {
  Rect ink{640, 480, 0, 0};
  const hb::testing::ScratchDir scratch;
  auto media = hb::CreateSdlMedia(hb::SdlMediaOptions{.headless = true});
  if (media->MediaInit() != 0) return ink;
  media->SetClearColor(255, 255, 255);
  media->ClearScreen();
  if (font == Font::kMenu) {
    media->DrawTextWithFont(x, y, text, hb::MakeColor(0, 0, 0),
                            media->CreateFontToHandle(nullptr, 28, 5, 2));
  } else {
    media->SetDefaultFontSize(28);
    media->DrawText(x, y, text, hb::MakeColor(0, 0, 0));
  }
  const std::string shot = scratch.File("text.png");
  const bool saved = hb::testing::SaveScreenshotFile(*media, shot);
  media->MediaEnd();
  const Surface s = saved ? LoadPicture(shot) : nullptr;
  if (!s) return ink;
  for (int py = 0; py < s->h; ++py)
    for (int px = 0; px < s->w; ++px) {
      const Rgba p = PixelAt(s.get(), px, py);
      if (p.r == 255 && p.g == 255 && p.b == 255) continue;
      ink = Rect{std::min(ink.x0, px), std::min(ink.y0, py), std::max(ink.x1, px + 1),
                 std::max(ink.y1, py + 1)};
    }
  return ink;
}

// The combo popup's text color: red and green climb with the combo, blue
// stays at 100.
std::array<int, 3> ComboColor(int combo) {
  const int rg = std::min(10 * combo, 255);
  return {rg, rg, 100};
}

// The grass covers the whole field, so the field color never shows; every
// pixel of it keeps the black score popups and the bright combo text at
// least 3:1. The combo color climbs from dark blue through every brightness
// to yellow, so no single tone can hold all of it: the grass holds it from a
// combo of 20 on, where it is brightest, and the black shadow carries the
// rest. Its 8 x 8 blocks are alike, so nothing in it repeats visibly every 32
// pixels.
TEST(Readability, GrassCoversTheFieldAndKeepsPopupsReadable) {
  const Surface s = LoadPicture(BuildDir() / hb::kGrassPicture);
  ASSERT_TRUE(s);
  double worstBlack = 99, worstCombo = 99;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Rgba p = PixelAt(s.get(), x, y);
      ASSERT_FALSE(p.IsKey()) << x << "," << y;
      ASSERT_EQ(p.a, 255) << x << "," << y;
      worstBlack = std::min(worstBlack, Contrast(p, 0, 0, 0));
      for (int combo = 20; combo <= 26; ++combo) {
        const auto [r, g, b] = ComboColor(combo);
        worstCombo = std::min(worstCombo, Contrast(p, r, g, b));
      }
    }
  EXPECT_GE(worstBlack, 3.0);
  EXPECT_GE(worstCombo, 3.0);

  double spread = 0;
  for (int c = 0; c < 3; ++c) {
    double lo = 255, hi = 0;
    for (int by = 0; by < s->h; by += 8)
      for (int bx = 0; bx < s->w; bx += 8) {
        double sum = 0;
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) {
            const Rgba p = PixelAt(s.get(), x, y);
            sum += c == 0 ? p.r : c == 1 ? p.g : p.b;
          }
        lo = std::min(lo, sum / 64), hi = std::max(hi, sum / 64);
      }
    spread = std::max(spread, hi - lo);
  }
  EXPECT_LE(spread, 12.0) << "8 x 8 blocks of the tile differ visibly";
}

// The results screen's two colored texts, with their black shadows, each
// stand at 4.5:1 or more on everything of the picture behind them.
TEST(Readability, ResultsTextsStandOutFromTheirBackground) {
  struct TextCase {
    const char* text;
    int x, y;
    std::array<int, 3> color;
  };
  const TextCase cases[] = {{"ハイスコア", 470, 52, {220, 220, 120}},
                            {"PUSH SPACE", 230, 400, {200, 20, 120}}};
  const Surface s = LoadPicture(BuildDir() / hb::kResultsPicture);
  ASSERT_TRUE(s);
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Rect ink = InkOfText(c.x, c.y, c.text, Font::kMenu);
    ASSERT_LT(ink.x0, ink.x1) << "no ink";
    // The text and its shadow a pixel lower right, with a little air.
    const Rect area{ink.x0 - 2, ink.y0 - 2, ink.x1 + 3, ink.y1 + 3};
    double worst = 99;
    for (int y = area.y0; y < area.y1; ++y)
      for (int x = area.x0; x < area.x1; ++x)
        worst =
            std::min(worst, Contrast(PixelAt(s.get(), x, y), c.color[0], c.color[1], c.color[2]));
    EXPECT_GE(worst, 4.5);
  }
}

// The loading text "ロード中..." stands in a light box of the options picture
// that fits it with even margins above, below and to its right; on the
// options screen, where no loading text is written, that box is not empty
// but holds the key hints to the left.
TEST(Readability, LoadingTextFitsItsBoxWhichHoldsTheKeyHints) {
  const Surface s = LoadPicture(BuildDir() / hb::kOptionsPicture);
  ASSERT_TRUE(s);
  const Rect ink = InkOfText(480, 420, "ロード中...", Font::kDefault);
  ASSERT_LT(ink.x0, ink.x1) << "no ink";
  // The box: the light pixels joined to the text's surroundings.
  auto light = [&s](int x, int y) {
    const Rgba p = PixelAt(s.get(), x, y);
    return Luminance(p.r, p.g, p.b) >= 0.8;
  };
  std::vector<char> seen(static_cast<std::size_t>(s->w * s->h), 0);
  std::vector<std::pair<int, int>> todo{{ink.x1, (ink.y0 + ink.y1) / 2}};
  ASSERT_TRUE(light(todo[0].first, todo[0].second));
  Rect box{ink.x1, ink.y0, ink.x1, ink.y0};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) continue;
    char& mark = seen[static_cast<std::size_t>(y * s->w + x)];
    if (mark != 0 || !light(x, y)) continue;
    mark = 1;
    box = Rect{std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
               std::max(box.y1, y + 1)};
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  ASSERT_LT(box.x1 - box.x0, 600) << "the text's surroundings are not closed in";
  const int right = box.x1 - ink.x1, top = ink.y0 - box.y0, bottom = box.y1 - ink.y1;
  EXPECT_GE(std::min({right, top, bottom}), 5);
  EXPECT_LE(std::max({right, top, bottom}) - std::min({right, top, bottom}), 2)
      << "margins: right " << right << ", top " << top << ", bottom " << bottom;
  // Everything under the loading text is light enough for black.
  for (int y = ink.y0; y < ink.y1; ++y)
    for (int x = ink.x0; x < ink.x1; ++x)
      ASSERT_GE(Contrast(PixelAt(s.get(), x, y), 0, 0, 0), 12.0) << x << "," << y;
  // The hints: dark writing inside the box, left of the loading text.
  int writing = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < ink.x0; ++x) {
      const Rgba p = PixelAt(s.get(), x, y);
      writing += Luminance(p.r, p.g, p.b) < 0.2 ? 1 : 0;
    }
  EXPECT_GT(writing, 400) << "the box is empty without the loading text";
}

}  // namespace
}  // namespace hb_assets_test
