// Pixel checks of the SDL media layer's drawing, headless.
#include <SDL_ttf.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "media_sdl/sdl_text.h"

namespace hb::testing {
namespace {

// Rgb is the form in which pixels are read back and Color the form the drawing calls take, so
// white is needed in both.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{128, 128, 128};
constexpr Color kWhiteColor = MakeColor(255, 255, 255);

using VideoTest = HeadlessMediaTest;

TEST_F(VideoTest, ScreenshotIsTheWholeTargetFilledByClear) {
  ClearTo(128, 128, 128);
  const Picture p = Shot();
  // The size is asserted before any pixel is read, since the far corner (639, 479) exists only in
  // a picture of the full size.
  ASSERT_EQ(p.width(), 640);
  ASSERT_EQ(p.height(), 480);
  EXPECT_EQ(p.At(0, 0), kGrey);
  EXPECT_EQ(p.At(639, 479), kGrey);
}

// The box runs from x 10 up to but not including 15, and from y 20 up to 23: 5 by 3 pixels, the
// last lit one being (14, 22).
TEST_F(VideoTest, BoxExcludesItsSecondCorner) {
  ClearTo(0, 0, 0);
  media->DrawFilledBox(10, 20, 15, 23, kWhiteColor);
  const Picture p = Shot();
  EXPECT_EQ(p.At(10, 20), kWhite);
  EXPECT_EQ(p.At(14, 22), kWhite);
  EXPECT_EQ(p.At(15, 20), kBlack);  // x2 excluded
  EXPECT_EQ(p.At(10, 23), kBlack);  // y2 excluded
  EXPECT_EQ(p.At(9, 20), kBlack);
  EXPECT_EQ(p.At(10, 19), kBlack);
}

TEST_F(VideoTest, EmptyOrInvertedBoxDrawsNothing) {
  ClearTo(0, 0, 0);
  media->DrawFilledBox(10, 10, 10, 20, kWhiteColor);
  // Here x runs backwards, from 30 to 20. The point (25, 35) checked below lies between the
  // corners, so it would turn white if they were swapped into order.
  media->DrawFilledBox(30, 30, 20, 40, kWhiteColor);
  const Picture p = Shot();
  EXPECT_EQ(p.At(10, 10), kBlack);
  EXPECT_EQ(p.At(25, 35), kBlack);
}

// The pixels of a 2r+3 square around (cx, cy) as a string of '#' and '.'.
std::string Around(const Picture& p, int cx, int cy, int r) {
  std::string out;
  // The square reaches one pixel beyond the radius on each side, so a circle drawn one pixel too
  // large shows up in the string. For r = 2 that makes 7 rows of 7.
  for (int y = cy - r - 1; y <= cy + r + 1; ++y) {
    // Only pure white counts as '#'; a blended or tinted pixel reads as '.', so this suits opaque
    // white shapes on another color.
    for (int x = cx - r - 1; x <= cx + r + 1; ++x) out += p.At(x, y) == kWhite ? '#' : '.';
    out += '\n';
  }
  return out;
}

// Zero is a valid radius and lights the center, unlike a negative one, which leaves the picture
// alone.
TEST_F(VideoTest, CircleOfRadiusZeroIsOnePixel) {
  ClearTo(0, 0, 0);
  media->DrawFilledCircle(100, 100, 0, kWhiteColor);
  EXPECT_EQ(Around(Shot(), 100, 100, 0),
            "...\n"
            ".#.\n"
            "...\n");
}

TEST_F(VideoTest, CircleOfRadiusTwoHasTheMidpointShape) {
  ClearTo(0, 0, 0);
  media->DrawFilledCircle(100, 100, 2, kWhiteColor);
  EXPECT_EQ(Around(Shot(), 100, 100, 2),
            ".......\n"
            "..###..\n"
            ".#####.\n"
            ".#####.\n"
            ".#####.\n"
            "..###..\n"
            ".......\n");
}

// Both ends are included here, unlike a box's second corner: radius 17 around 200 covers 183 to
// 217, which is 2 * 17 + 1 = 35 pixels.
TEST_F(VideoTest, CircleCoversRowsAndColumnsRadiusEitherSide) {
  ClearTo(0, 0, 0);
  media->DrawFilledCircle(200, 200, 17, kWhiteColor);
  const Picture p = Shot();
  EXPECT_EQ(p.At(200, 183), kWhite);
  EXPECT_EQ(p.At(200, 217), kWhite);
  EXPECT_EQ(p.At(183, 200), kWhite);
  EXPECT_EQ(p.At(217, 200), kWhite);
  EXPECT_EQ(p.At(200, 182), kBlack);
  EXPECT_EQ(p.At(200, 218), kBlack);
  EXPECT_EQ(p.At(182, 200), kBlack);
  EXPECT_EQ(p.At(218, 200), kBlack);
}

TEST_F(VideoTest, NegativeRadiusDrawsNothing) {
  ClearTo(0, 0, 0);
  media->DrawFilledCircle(100, 100, -1, kWhiteColor);
  media->DrawFilledCircle(100, 100, -5, kWhiteColor);
  // A reach of 6 is enough to catch radius -5 being drawn as 5, or -1 as 1.
  EXPECT_EQ(Around(Shot(), 100, 100, 6).find('#'), std::string::npos);
}

// Black at 128 of 255 over grey 128 leaves 128 * 127 / 255, about 64. A row painted twice would
// fall to about 32, far outside the tolerance of 2. Column 100 passes through the center and so
// crosses the circle's 21 rows.
TEST_F(VideoTest, TranslucentCircleBlendsEveryPixelOnce) {
  ClearTo(128, 128, 128);
  media->SetBlend(BlendMode::Alpha, 128);
  media->DrawFilledCircle(100, 100, 10, MakeColor(0, 0, 0));
  const Picture p = Shot();
  // The rows at the 45-degree points are reached twice by the midpoint walk.
  for (int y = 90; y <= 110; ++y) {
    const Rgb c = p.At(100, y);
    EXPECT_NEAR(c.r, 64, 2) << "row " << y;
  }
}

TEST_F(VideoTest, HalfBlackOverGreyGivesAQuarterGrey) {
  ClearTo(128, 128, 128);
  media->SetBlend(BlendMode::Alpha, 128);
  media->DrawFilledBox(0, 0, 10, 10, MakeColor(0, 0, 0));
  const Rgb c = Shot().At(5, 5);
  // The tolerance of 2 leaves room for the rounding of the blend; the three channels start equal
  // and must stay so.
  EXPECT_NEAR(c.r, 64, 2);
  EXPECT_NEAR(c.g, 64, 2);
  EXPECT_NEAR(c.b, 64, 2);
}

// The two values are chosen so that cutting them to 8 bits would be noticed: 267 would become 11,
// almost invisible instead of opaque, and -12 would become 244, almost opaque instead of
// invisible.
TEST_F(VideoTest, BlendValueIsClamped) {
  ClearTo(128, 128, 128);
  media->SetBlend(BlendMode::Alpha, 267);
  media->DrawFilledBox(0, 0, 10, 10, MakeColor(0, 0, 0));
  media->SetBlend(BlendMode::Alpha, -12);
  media->DrawFilledBox(20, 0, 30, 10, MakeColor(0, 0, 0));
  media->SetBlend(BlendMode::None, 0);  // no blending: opaque whatever the value
  media->DrawFilledBox(40, 0, 50, 10, MakeColor(0, 0, 0));
  const Picture p = Shot();
  EXPECT_EQ(p.At(5, 5), kBlack);
  EXPECT_EQ(p.At(25, 5), kGrey);
  EXPECT_EQ(p.At(45, 5), kBlack);
}

// Each channel is scaled by its own brightness out of 255: red 255 * 128 / 255 = 128, green 200 *
// 255 / 255 = 200, blue 255 * 0 = 0. One setting has to reach both the box and the circle drawn
// after it.
TEST_F(VideoTest, BrightnessMultipliesColors) {
  ClearTo(0, 0, 0);
  media->SetBrightness(128, 255, 0);
  media->DrawFilledBox(0, 0, 10, 10, MakeColor(255, 200, 255));
  media->DrawFilledCircle(50, 50, 3, MakeColor(255, 255, 255));
  const Picture p = Shot();
  EXPECT_EQ(p.At(5, 5), (Rgb{128, 200, 0}));
  EXPECT_EQ(p.At(50, 50), (Rgb{128, 255, 0}));
}

// Adds a small test image whose four pixels can be told apart by position, except for the two
// greens, which serve as the transparent color in the tests that set one.
class ImageTest : public HeadlessMediaTest {
 protected:
  // 4x1: green, red, green, blue.
  std::string KeyedPng() {
    // The name is fixed, so a further call in the same test writes the first contents back over
    // whatever the file has become.
    const std::string path = dir.File("keyed.png");
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // stand in a function that returns a string.
    EXPECT_TRUE(WritePng(path, 4, 1, {0x00FF00, 0xFF0000, 0x00FF00, 0x0000FF}));
    return path;
  }
};

TEST_F(ImageTest, GreenIsTransparentOnlyWithTheFlag) {
  media->SetTransparentColor(0, 255, 0);
  // The string KeyedPng returns is a temporary that lives to the end of this statement, long
  // enough for the pointer from c_str() to be used by the call.
  const int image = media->LoadImage(KeyedPng().c_str());
  ASSERT_GE(image, 0);
  ClearTo(128, 128, 128);
  media->DrawImage(10, 10, image, true);
  media->DrawImage(10, 20, image, false);
  const Picture p = Shot();
  EXPECT_EQ(p.At(10, 10), kGrey);
  EXPECT_EQ(p.At(11, 10), (Rgb{255, 0, 0}));
  EXPECT_EQ(p.At(12, 10), kGrey);
  EXPECT_EQ(p.At(13, 10), (Rgb{0, 0, 255}));
  EXPECT_EQ(p.At(10, 20), (Rgb{0, 255, 0}));
  EXPECT_EQ(p.At(12, 20), (Rgb{0, 255, 0}));
  // The image is 4 wide and covers x 10 to 13, so 14 still shows the background.
  EXPECT_EQ(p.At(14, 20), kGrey);
}

// The key color takes effect when an image is loaded, not when it is drawn: setting it afterwards
// leaves the green opaque even with the transparency flag.
TEST_F(ImageTest, ImagesLoadedBeforeTheKeyKeepTheirGreen) {
  const int image = media->LoadImage(KeyedPng().c_str());
  media->SetTransparentColor(0, 255, 0);
  ClearTo(128, 128, 128);
  media->DrawImage(10, 10, image, true);
  EXPECT_EQ(Shot().At(10, 10), (Rgb{0, 255, 0}));
}

TEST_F(ImageTest, ImagesTakeBlendAndBrightness) {
  media->SetTransparentColor(0, 255, 0);
  const int image = media->LoadImage(KeyedPng().c_str());
  ClearTo(0, 0, 0);
  media->SetBrightness(128, 128, 128);
  media->DrawImage(10, 10, image, true);
  // Brightness goes back to full before blending is turned on, so that the second row measures the
  // blend alone; otherwise the two would multiply to about 64.
  media->SetBrightness(255, 255, 255);
  media->SetBlend(BlendMode::Alpha, 128);
  media->DrawImage(10, 20, image, false);
  const Picture p = Shot();
  EXPECT_EQ(p.At(10, 10), kBlack);
  EXPECT_EQ(p.At(11, 10), (Rgb{128, 0, 0}));
  EXPECT_NEAR(p.At(10, 20).g, 128, 2);  // key color drawn, at half opacity
  EXPECT_NEAR(p.At(11, 20).r, 128, 2);
}

TEST_F(ImageTest, CenteredImageTruncatesOddHalves) {
  const std::string path = dir.File("odd.png");
  ASSERT_TRUE(WritePng(path, 5, 3, std::vector<std::uint32_t>(15, 0xFFFFFF)));
  const int image = media->LoadImage(path.c_str());
  ASSERT_GE(image, 0);
  ClearTo(0, 0, 0);
  media->DrawImageCentered(50, 50, 1.0, 0.0, image, true, false);
  const Picture p = Shot();
  // Top-left at (50 - 5/2, 50 - 3/2) = (48, 49), bottom-right (52, 51).
  EXPECT_EQ(p.At(48, 49), kWhite);
  EXPECT_EQ(p.At(52, 51), kWhite);
  // One pixel beyond each of the four edges must stay black, which fixes the size at exactly 5 by
  // 3 as well as the position.
  EXPECT_EQ(p.At(47, 49), kBlack);
  EXPECT_EQ(p.At(48, 48), kBlack);
  EXPECT_EQ(p.At(53, 51), kBlack);
  EXPECT_EQ(p.At(52, 52), kBlack);
}

// Mirrored, green red green blue becomes blue green red green, so blue lands on x 10 and red on x
// 12. The greens would not tell the two directions apart by themselves.
TEST_F(ImageTest, FlipMirrorsTheImage) {
  const int image = media->LoadImage(KeyedPng().c_str());
  ClearTo(0, 0, 0);
  media->DrawImageCentered(12, 10, 1.0, 0.0, image, false, true);  // top-left (10, 10)
  const Picture p = Shot();
  EXPECT_EQ(p.At(10, 10), (Rgb{0, 0, 255}));
  EXPECT_EQ(p.At(12, 10), (Rgb{255, 0, 0}));
}

TEST_F(ImageTest, StripCutsCellsLeftToRight) {
  const std::string path = dir.File("strip.png");
  // One shade of red for each cell, so a cell cut from the wrong place, or the cells returned in
  // the wrong order, gives a wrong number. With x / 2, columns 0 and 1 take the first shade, 2 and
  // 3 the second, and so on.
  const std::uint32_t colors[5] = {0x100000, 0x200000, 0x300000, 0x400000, 0x500000};
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) pixels.push_back(colors[x / 2]);
  ASSERT_TRUE(WritePng(path, 10, 2, pixels));
  int cells[5];
  ASSERT_EQ(media->LoadImageStrip(path.c_str(), 5, 5, 1, 2, 2, cells), 0);
  ClearTo(0, 0, 0);
  for (int k = 0; k < 5; ++k) {
    ASSERT_GE(cells[k], 0);
    // The cells are drawn 10 apart although they are 2 wide; the gaps show a cell that was cut too
    // wide.
    media->DrawImage(100 + 10 * k, 100, cells[k], false);
  }
  const Picture p = Shot();
  for (int k = 0; k < 5; ++k) {
    // Cell k holds 0x10 * (k + 1) in red: for k = 2 that is 0x30, from 0x300000. Two opposite
    // corners of the cell are checked.
    EXPECT_EQ(p.At(100 + 10 * k, 100), (Rgb{0x10 * (k + 1), 0, 0}));
    EXPECT_EQ(p.At(101 + 10 * k, 101), (Rgb{0x10 * (k + 1), 0, 0}));
    EXPECT_EQ(p.At(102 + 10 * k, 100), kBlack);  // cells are 2 wide
  }
}

// Five cells of 2 need a width of 10 and the file has 8. The first four would fit, yet they must
// be refused too: a caller gets the whole strip or none of it.
TEST_F(ImageTest, StripFromAFileTooSmallFailsWholly) {
  const std::string path = dir.File("small.png");
  ASSERT_TRUE(WritePng(path, 8, 2, std::vector<std::uint32_t>(16, 0xFFFFFF)));
  // Filled with 7 beforehand, so that a -1 found afterwards must have been written by the failing
  // call.
  int cells[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(media->LoadImageStrip(path.c_str(), 5, 5, 1, 2, 2, cells), -1);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(cells[k], -1);
}

TEST_F(ImageTest, ShowImageFileDrawsAtOnce) {
  ClearTo(0, 0, 0);
  EXPECT_EQ(media->ShowImageFile(KeyedPng().c_str(), 30, 40, false), 0);
  // The picture starts at x 30, so 31 is its second pixel, the red one.
  EXPECT_EQ(Shot().At(31, 40), (Rgb{255, 0, 0}));
  EXPECT_EQ(media->ShowImageFile(dir.File("missing.png").c_str(), 0, 0, false), -1);
}

TEST_F(ImageTest, AShownFileLoadedAfterwardsIsTheFileAsItIsThen) {
  // A file shown, then rewritten, loads as rewritten. As start-up does: the
  // loading picture shown before the key is set, then loaded as an image
  // once it is (keyed); shown again and loaded twice more.
  const std::string path = KeyedPng();
  const std::string other = dir.File("other.png");
  ASSERT_TRUE(WritePng(other, 4, 1, {0xFFFFFF, 0x00FF00, 0xFFFFFF, 0x00FF00}));
  ClearTo(0, 0, 0);
  ASSERT_EQ(media->ShowImageFile(path.c_str(), 30, 40, false), 0);
  // The file is replaced behind the layer's back, through the file system. Anything kept from
  // showing it would now be out of date, and the load that follows must not return it.
  std::filesystem::copy_file(Utf8Path(other), Utf8Path(path),
                             std::filesystem::copy_options::overwrite_existing);
  const int rewritten = media->LoadImage(path.c_str());
  // KeyedPng puts the first contents back under the same path before the file is shown again.
  ASSERT_EQ(media->ShowImageFile(KeyedPng().c_str(), 30, 40, false), 0);
  // This load comes between showing the keyed file and loading it, so that its pixels cannot be
  // taken for those of the file shown before.
  const int between = media->LoadImage(other.c_str());  // another file loaded meanwhile
  media->SetTransparentColor(0, 255, 0);
  // The file was last shown without a key. The load must apply the key set since then, even if it
  // makes use of what was read for showing.
  const int keyed = media->LoadImage(path.c_str());
  ASSERT_EQ(media->ShowImageFile(path.c_str(), 30, 50, true), 0);
  // Loaded twice after one showing: the first load must not use up or alter something the second
  // depends on.
  const int again = media->LoadImage(path.c_str());
  const int third = media->LoadImage(path.c_str());
  for (int image : {rewritten, between, keyed, again, third}) ASSERT_GE(image, 0);
  ClearTo(128, 128, 128);
  // The images are one pixel high, so neighboring rows of the screen can hold different ones
  // without overlap.
  media->DrawImage(10, 10, rewritten, false);
  media->DrawImage(10, 11, between, false);
  media->DrawImage(10, 20, keyed, true);
  media->DrawImage(10, 21, again, true);
  media->DrawImage(10, 22, third, false);
  const Picture p = Shot();
  EXPECT_EQ(p.At(10, 10), kWhite);
  EXPECT_EQ(p.At(11, 10), (Rgb{0, 255, 0}));
  EXPECT_EQ(p.At(10, 11), kWhite);  // loaded before the key: green stays
  EXPECT_EQ(p.At(11, 11), (Rgb{0, 255, 0}));
  EXPECT_EQ(p.At(10, 20), kGrey);
  EXPECT_EQ(p.At(11, 20), (Rgb{255, 0, 0}));
  EXPECT_EQ(p.At(13, 20), (Rgb{0, 0, 255}));
  EXPECT_EQ(p.At(10, 21), kGrey);
  // Loaded with the key but drawn without the flag, so the green shows again.
  EXPECT_EQ(p.At(10, 22), (Rgb{0, 255, 0}));
  EXPECT_EQ(p.At(11, 22), (Rgb{255, 0, 0}));
}

TEST_F(ImageTest, MissingOrCorruptImagesGiveMinusOne) {
  EXPECT_EQ(media->LoadImage(dir.File("missing.png").c_str()), -1);
  const std::string corrupt = dir.File("corrupt.png");
  // The 8 bytes of a PNG signature and 14 of plain text, 22 together. The file passes for a PNG at
  // its start and fails only when its contents are decoded.
  ASSERT_TRUE(WriteBytes(corrupt, "\x89PNG\r\n\x1a\nthis is no png", 22));
  EXPECT_EQ(media->LoadImage(corrupt.c_str()), -1);
  int cells[5];
  EXPECT_EQ(media->LoadImageStrip(corrupt.c_str(), 5, 5, 1, 64, 64, cells), -1);
  // The array starts uninitialized, so the -1 has to come from the failing call.
  EXPECT_EQ(cells[0], -1);
}

TEST_F(ImageTest, UnknownHandlesDoNothing) {
  const int image = media->LoadImage(KeyedPng().c_str());
  ClearTo(128, 128, 128);
  // -1 is what a failed load returns, so drawing with the result of one has to be harmless. image
  // + 1 is the number just after a valid handle, where an off-by-one in a range check would show.
  for (int handle : {-1, image + 1, 9999, -7}) {
    media->DrawImage(0, 0, handle, false);
    media->DrawImageCentered(10, 10, 1.0, 0.0, handle, true, false);
    media->DrawTextWithFont(0, 0, "ABC", MakeColor(0, 0, 0), handle);
    media->PlaySound(handle, PlayMode::Loop);
    media->StopSound(handle);
    media->SetSoundVolume(100, handle);
    media->SetSoundLoopStart(100, handle);
  }
  // The calls aim at the top-left corner, so a 40 by 40 area there would show an image or black
  // text. ASSERT stops at the first wrong pixel instead of reporting up to 1600.
  const Picture p = Shot();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(p.At(x, y), kGrey) << x << "," << y;
}

// --- Text -----------------------------------------------------------------

struct Extent {
  // The minimums start above and the maximums below any screen position, so the first pixel found
  // sets all four. With no pixel found, count is 0 and the bounds mean nothing, so check count
  // before relying on them.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
};

// Takes the area from (x0, y0) up to but not including (x1, y1).
Extent DarkPixels(const Picture& p, int x0, int y0, int x1, int y1) {
  Extent e;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // Red alone decides, which is enough for black text on white. Faint smoothed edge pixels of
      // 128 and above do not count as ink.
      if (p.At(x, y).r < 128) {
        e.minX = std::min(e.minX, x);
        e.minY = std::min(e.minY, y);
        e.maxX = std::max(e.maxX, x);
        e.maxY = std::max(e.maxY, y);
        ++e.count;
      }
    }
  }
  return e;
}

using TextTest = HeadlessMediaTest;

TEST_F(TextTest, DefaultFontDrawsFromTheTopLeft) {
  ClearTo(255, 255, 255);
  media->SetDefaultFontSize(28);
  media->DrawText(100, 100, "HE", MakeColor(0, 0, 0));
  const Extent e = DarkPixels(Shot(), 0, 0, 640, 480);
  // Fatal, because the bounds checked below say nothing unless a fair amount of ink was found.
  ASSERT_GT(e.count, 50);
  EXPECT_GE(e.minX, 99);
  EXPECT_LE(e.minX, 106);
  EXPECT_GE(e.minY, 100);
  EXPECT_LE(e.minY, 110);
  EXPECT_LE(e.maxY, 128);  // a 28-pixel font
  // Two letters, each no wider than the font size, end by 100 + 56 = 156.
  EXPECT_LE(e.maxX, 100 + 2 * 28);
}

TEST_F(TextTest, JapaneseGlyphsResolveAndDiffer) {
  const int gothic = media->CreateFontToHandle(nullptr, 24, 5, 2);
  const int mincho = media->CreateFontToHandle("ＭＳ 明朝", 24, 5, 2);
  ASSERT_GE(gothic, 0);
  ASSERT_GE(mincho, 0);
  ClearTo(255, 255, 255);
  media->DrawTextWithFont(100, 100, "終", MakeColor(0, 0, 0), gothic);
  media->DrawTextWithFont(200, 100, "了", MakeColor(0, 0, 0), gothic);
  media->DrawTextWithFont(300, 100, "終", MakeColor(0, 0, 0), mincho);
  const Picture p = Shot();
  // Each window begins 10 pixels before its glyph's position and ends 50 after it. With the glyphs
  // 100 apart, a 24-pixel one fits and its neighbor stays out.
  const Extent a = DarkPixels(p, 90, 90, 150, 150);
  const Extent b = DarkPixels(p, 190, 90, 250, 150);
  const Extent c = DarkPixels(p, 290, 90, 350, 150);
  EXPECT_GT(a.count, 40);
  EXPECT_GT(c.count, 40);
  // Two different glyphs, not the same missing-glyph box.
  EXPECT_NE(a.count, b.count);
}

TEST_F(TextTest, ThicknessTenIsBold) {
  const int normal = media->CreateFontToHandle(nullptr, 24, 5, 2);
  const int bold = media->CreateFontToHandle(nullptr, 24, 10, 2);
  ClearTo(255, 255, 255);
  media->DrawTextWithFont(100, 100, "ハタケ", MakeColor(0, 0, 0), normal);
  media->DrawTextWithFont(100, 200, "ハタケ", MakeColor(0, 0, 0), bold);
  const Picture p = Shot();
  // Bold must have more than a tenth more dark pixels, in whole numbers: 500 for the normal text
  // would require over 550. The same text is used for both, so the weight alone makes the
  // difference.
  EXPECT_GT(DarkPixels(p, 90, 190, 300, 240).count,
            DarkPixels(p, 90, 90, 300, 140).count * 11 / 10);
}

TEST_F(TextTest, TextTakesColorBrightnessAndBlend) {
  const int font = media->CreateFontToHandle(nullptr, 32, 5, 2);
  ClearTo(0, 0, 0);
  // A solid square is drawn because its middle has full coverage: the point 16 pixels in from the
  // corner of a 32-pixel glyph can be compared exactly, with no smoothed edge in the way.
  media->DrawTextWithFont(100, 100, "■", MakeColor(255, 0, 0), font);
  media->SetBrightness(255, 255, 128);
  media->DrawTextWithFont(200, 100, "■", MakeColor(0, 0, 255), font);
  media->SetBrightness(255, 255, 255);
  media->SetBlend(BlendMode::Alpha, 0);
  // Blend value 0 makes the text invisible, so even white leaves the background black.
  media->DrawTextWithFont(300, 100, "■", MakeColor(255, 255, 255), font);
  const Picture p = Shot();
  EXPECT_EQ(p.At(116, 116), (Rgb{255, 0, 0}));
  EXPECT_EQ(p.At(216, 116), (Rgb{0, 0, 128}));
  EXPECT_EQ(p.At(316, 116), kBlack);
}

TEST(FontResolution, BothFacesCoverJapanese) {
  EXPECT_FALSE(sdl::ResolveJapaneseFont(nullptr).empty());
  EXPECT_FALSE(sdl::ResolveJapaneseFont("ＭＳ 明朝").empty());
  EXPECT_FALSE(sdl::ResolveJapaneseFont("ＭＳ ゴシック").empty());
}

// NextCodePoint moves the pointer past what it decodes, so each line here depends on the one
// before having consumed the right number of bytes. The four-byte sequence F0 9F 8D 85 carries the
// bits 0, 1F, 0D and 05, which join to 1F345.
TEST(Utf8, DecodesAndReplacesMalformedBytes) {
  const char* text = "aé終\xF0\x9F\x8D\x85\xFFz";
  EXPECT_EQ(sdl::NextCodePoint(text), U'a');
  EXPECT_EQ(sdl::NextCodePoint(text), U'é');
  EXPECT_EQ(sdl::NextCodePoint(text), U'終');
  EXPECT_EQ(sdl::NextCodePoint(text), U'\U0001F345');
  // The byte FF cannot occur in UTF-8. It gives one replacement character and takes up one byte,
  // so the z after it survives.
  EXPECT_EQ(sdl::NextCodePoint(text), U'\uFFFD');
  EXPECT_EQ(sdl::NextCodePoint(text), U'z');
  // E7 announces three bytes but only two are there. They give a single replacement character, and
  // the pointer must rest on the terminator, or a loop that runs until '\0' would read past the
  // end.
  const char* cut = "\xE7\xB5";  // truncated: stops at the terminator
  EXPECT_EQ(sdl::NextCodePoint(cut), U'\uFFFD');
  EXPECT_EQ(*cut, '\0');
}

// --- Glyphs drawn from their cached shape ---------------------------------

// A software renderer on a surface of our own, a background of every grey
// and hue, and the font the game's text uses.
class GlyphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No subsystem is started: a software renderer on a plain surface needs neither a window nor a
    // display.
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_EQ(TTF_Init(), 0);
    const std::string file = sdl::ResolveJapaneseFont(nullptr);
    ASSERT_FALSE(file.empty());
    // At 72 dots per inch a point is a pixel, so 28 is the height in pixels, the size the tests
    // also ask sdl::Text for.
    font_ = TTF_OpenFontDPI(file.c_str(), 28, 72, 72);
    ASSERT_NE(font_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp has failed, so the font may still be null. It
    // must be closed before TTF_Quit shuts the library down.
    if (font_ != nullptr) TTF_CloseFont(font_);
    TTF_Quit();
    SDL_Quit();
  }
  // A 200x60 surface with its renderer, filled with a gradient.
  struct Target {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    explicit Target() {
      surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 60, 32, SDL_PIXELFORMAT_ARGB8888);
      renderer = SDL_CreateSoftwareRenderer(surface);
      auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
      for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
          // The pitch is in bytes, so it is divided by 4 to step in pixels. Red rises from 0 to
          // 255 across the width and green from 0 to 59 * 4 = 236 down the height, both within 8
          // bits. A varied background shows blending errors that a flat one could hide.
          pixels[y * surface->pitch / 4 + x] =
              0xFF000000u | static_cast<std::uint32_t>((x * 255 / 199) << 16 | (y * 4) << 8 | 128);
        }
      }
    }
    ~Target() {
      // The renderer draws into the surface, so it has to go first.
      SDL_DestroyRenderer(renderer);
      SDL_FreeSurface(surface);
    }
    std::vector<std::uint32_t> Pixels() const {
      // SDL may queue drawing commands; without the flush the surface could still lack the latest
      // ones.
      SDL_RenderFlush(renderer);
      const auto* p = static_cast<const std::uint32_t*>(surface->pixels);
      // Copied as one run, which relies on the rows following each other without padding: 200
      // pixels of 4 bytes make a pitch of 800.
      return std::vector<std::uint32_t>(p, p + 200 * 60);
    }
  };
  TTF_Font* font_ = nullptr;
};

TEST_F(GlyphTest, APaintedShapeIsTheBlendedGlyphInThatColor) {
  for (char32_t c : {U'8', U'%', U'g', U'ハ', U'％', U'終'}) {
    SDL_Surface* white = TTF_RenderGlyph32_Blended(font_, c, SDL_Color{255, 255, 255, 255});
    ASSERT_NE(white, nullptr);
    // The shape is taken from a white rendering and then painted in other colors. The surface
    // still belongs to the test, which frees it once the colors are done.
    const sdl::GlyphShape shape = sdl::ShapeOf(white);
    ASSERT_GT(shape.w, 0);
    // One buffer serves the four colors, so a pixel PaintGlyph failed to write would keep the
    // previous color and be caught.
    std::vector<std::uint32_t> painted(shape.coverage.size());
    for (SDL_Color color : {SDL_Color{0, 0, 0, 255}, SDL_Color{250, 250, 100, 255},
                            SDL_Color{215, 10, 10, 255}, SDL_Color{30, 30, 100, 255}}) {
      sdl::PaintGlyph(shape, color, painted.data());
      SDL_Surface* ttf = TTF_RenderGlyph32_Blended(font_, c, color);
      ASSERT_NE(ttf, nullptr);
      // The rows are read as 32-bit pixels below and compared as whole numbers, which makes sense
      // only in this format.
      ASSERT_EQ(ttf->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
      for (int y = 0; y < ttf->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(ttf->pixels) + y * ttf->pitch);
        for (int x = 0; x < ttf->w; ++x) {
          // The shape is a box inside the rendered glyph, placed at (shape.x, shape.y) from its
          // top-left corner.
          const bool inBox =
              x >= shape.x && x < shape.x + shape.w && y >= shape.y && y < shape.y + shape.h;
          if (inBox) {
            // Positions are shifted to the box's own corner. With a box at (3, 5) that is 10 wide,
            // the pixel (4, 6) is entry 1 * 10 + 1 = 11. Transparent pixels inside the box must
            // match as well, color included.
            ASSERT_EQ(painted[(y - shape.y) * shape.w + (x - shape.x)], row[x])
                << "glyph " << static_cast<unsigned>(c) << " at " << x << "," << y;
          } else {
            // Outside the box only the alpha matters: it must be 0, or the box would cut off part
            // of the glyph.
            ASSERT_EQ(row[x] >> 24, 0u) << "ink outside the box at " << x << "," << y;
          }
        }
      }
      SDL_FreeSurface(ttf);
    }
    SDL_FreeSurface(white);
  }
}

TEST_F(GlyphTest, TextDrawsWhatTheWholeRenderedGlyphsWould) {
  // sdl::Text draws each glyph's inked box from its cache; drawing the
  // glyphs SDL_ttf renders, whole, must change the same pixels the same way,
  // opaque and translucent, in more colors than a glyph keeps textures for.
  const char* text = "+42 combo ハイスコア 99％";
  // Black comes first and again last, so a color is also drawn once more after others have had the
  // chance to push its textures out.
  const SDL_Color colors[] = {{0, 0, 0, 255},     {30, 30, 100, 255},  {250, 250, 100, 255},
                              {215, 10, 10, 255}, {80, 200, 180, 255}, {0, 0, 0, 255}};
  // Both begin with the same gradient and are not cleared between rounds. The drawings pile up,
  // and the comparison after each one names the color and alpha at which they first part.
  Target cached, whole;
  sdl::Text cache;
  ASSERT_TRUE(cache.Open(cached.renderer));
  const int handle = cache.CreateFont(nullptr, 28, 5);
  ASSERT_GE(handle, 0);
  for (Uint8 alpha : {Uint8{255}, Uint8{128}}) {
    for (const SDL_Color& color : colors) {
      cache.Draw(handle, 3, 10, text, color, alpha);
      int penX = 3;
      const char* p = text;
      while (*p != '\0') {
        const char32_t c = sdl::NextCodePoint(p);
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        // The metrics are needed for a space too: it has nothing to draw but still moves the pen.
        TTF_GlyphMetrics32(font_, c, &minX, &maxX, &minY, &maxY, &advance);
        if (c != ' ') {
          SDL_Surface* glyph = TTF_RenderGlyph32_Blended(font_, c, color);
          SDL_Texture* texture = SDL_CreateTextureFromSurface(whole.renderer, glyph);
          SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
          SDL_SetTextureAlphaMod(texture, alpha);
          // When a glyph's ink starts left of the pen, its surface starts there as well and has to
          // be moved: with the pen at 50 and minX -2 it goes to 48. A positive minX is already
          // part of the surface as an empty margin, so adding it would shift the glyph twice.
          const SDL_Rect dst{penX + (minX < 0 ? minX : 0), 10, glyph->w, glyph->h};
          SDL_RenderCopy(whole.renderer, texture, nullptr, &dst);
          SDL_DestroyTexture(texture);
          SDL_FreeSurface(glyph);
        }
        penX += advance;
      }
      ASSERT_EQ(cached.Pixels(), whole.Pixels()) << "color " << int{color.r} << "," << int{color.g}
                                                 << "," << int{color.b} << " alpha " << int{alpha};
    }
  }
  // Closed while the renderer it was opened with still exists.
  cache.Close();
}

TEST_F(GlyphTest, PreparedTextsDrawTheSamePictureAndMakeNothingNew) {
  // Texts prepared in the colors they are drawn in, one of them in more
  // colors than a glyph keeps textures for: preparing draws nothing, and
  // drawing them afterwards gives the picture an unprepared cache gives,
  // without a glyph or a texture more.
  struct Case {
    const char* text;
    std::vector<SDL_Color> colors;
  };
  const Case cases[] = {
      {"スコア 99％", {{0, 0, 0, 255}}},
      {"ハイスコア", {{0, 0, 0, 255}, {220, 220, 120, 255}}},
      {" -0123456789 combo",
       {{0, 0, 0, 255},
        {30, 30, 100, 255},
        {40, 40, 100, 255},
        {50, 50, 100, 255},
        {60, 60, 100, 255},
        {70, 70, 100, 255},
        {255, 255, 100, 255},
        {215, 10, 10, 255}}},
  };
  Target prepared, plain;
  sdl::Text preparedCache, plainCache;
  // As the software renderer runs the game: new textures are drawn once.
  ASSERT_TRUE(preparedCache.Open(prepared.renderer, true));
  ASSERT_TRUE(plainCache.Open(plain.renderer, true));
  const int preparedFont = preparedCache.CreateFont(nullptr, 28, 5);
  const int plainFont = plainCache.CreateFont(nullptr, 28, 5);
  ASSERT_GE(preparedFont, 0);
  ASSERT_GE(plainFont, 0);
  // Everything is prepared before anything is drawn, so a later text must not cost an earlier one
  // its glyphs or textures.
  for (const Case& c : cases) {
    for (const SDL_Color& color : c.colors) preparedCache.Prepare(preparedFont, c.text, color);
  }
  // Nothing has been drawn on the plain target yet, so equal pixels mean that the prepared one
  // still shows its bare gradient.
  ASSERT_EQ(prepared.Pixels(), plain.Pixels()) << "preparing drew";
  const sdl::Text::Held held = preparedCache.held();
  // Several glyphs were prepared in more than one color, so there must be more textures than
  // glyphs. This also guards the final comparison against passing on an empty cache.
  EXPECT_GT(held.textures, held.glyphs);
  for (const Case& c : cases) {
    for (const SDL_Color& color : c.colors) {
      preparedCache.Draw(preparedFont, 3, 10, c.text, color, 255);
      plainCache.Draw(plainFont, 3, 10, c.text, color, 255);
      ASSERT_EQ(prepared.Pixels(), plain.Pixels())
          << c.text << " in " << int{color.r} << "," << int{color.g} << "," << int{color.b};
    }
  }
  // The counts are taken again after the drawing: a glyph or color that preparing had missed would
  // have been added by Draw and raised them.
  EXPECT_EQ(preparedCache.held().glyphs, held.glyphs);
  EXPECT_EQ(preparedCache.held().textures, held.textures);
  preparedCache.Close();
  plainCache.Close();
}

}  // namespace
}  // namespace hb::testing
