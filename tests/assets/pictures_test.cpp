// The generated pictures: sizes, the transparent key color where the game
// needs it (and nowhere else), and the tomato's hit zones covered.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "asset_files.h"
#include "game/asset_manifest.h"
#include "game/round_state.h"

namespace hb_assets_test {
namespace {

// Keyed sprites are transparent round their edges; a tile may use the key
// for gaps or be opaque; backgrounds never show it.
enum class Kind { kKeyed, kTile, kOpaque };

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
    {hb::kGrassPicture, 32, 32, 32, 32, Kind::kTile},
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
    if (c.kind == Kind::kTile) continue;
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

}  // namespace
}  // namespace hb_assets_test
