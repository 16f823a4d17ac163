// How the 640x480 picture is placed and scaled in windows and screens of
// many sizes, and how the pacing lets a late loop catch up.
#include "media_sdl/sdl_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "media_sdl/sdl_pacing.h"

namespace hb::testing {
namespace {

struct Placement {
  int outW, outH;
  ScaleMode mode;
  SDL_Rect rect;
};

TEST(PictureRect, ForATableOfOutputs) {
  const Placement cases[] = {
      // The window at its own size and doubled (Ctrl+2).
      {640, 480, ScaleMode::Integer, {0, 0, 640, 480}},
      {1280, 960, ScaleMode::Integer, {0, 0, 1280, 960}},
      {1280, 960, ScaleMode::Nearest, {0, 0, 1280, 960}},
      // Full HD: twice, centred, rather than 2.25 times.
      {1920, 1080, ScaleMode::Integer, {320, 60, 1280, 960}},
      {1920, 1080, ScaleMode::Nearest, {240, 0, 1440, 1080}},
      {1920, 1080, ScaleMode::Smooth, {240, 0, 1440, 1080}},
      {1366, 768, ScaleMode::Integer, {363, 144, 640, 480}},
      {1366, 768, ScaleMode::Smooth, {171, 0, 1024, 768}},
      {2560, 1440, ScaleMode::Integer, {320, 0, 1920, 1440}},
      {3840, 2160, ScaleMode::Integer, {640, 120, 2560, 1920}},
      {1920, 1200, ScaleMode::Integer, {320, 120, 1280, 960}},
      {800, 600, ScaleMode::Integer, {80, 60, 640, 480}},
      {800, 600, ScaleMode::Nearest, {0, 0, 800, 600}},
      {641, 481, ScaleMode::Integer, {0, 0, 640, 480}},
      // A portrait screen: the width decides.
      {1080, 1920, ScaleMode::Integer, {220, 720, 640, 480}},
      {1080, 1920, ScaleMode::Nearest, {0, 555, 1080, 810}},
      // Smaller than the picture: as large as fits in every mode.
      {320, 240, ScaleMode::Integer, {0, 0, 320, 240}},
      {639, 480, ScaleMode::Integer, {0, 0, 639, 479}},
      {400, 100, ScaleMode::Nearest, {133, 0, 133, 100}},
      {0, 0, ScaleMode::Integer, {0, 0, 0, 0}},
  };
  for (const Placement& c : cases) {
    const SDL_Rect r = sdl::PictureRect(c.outW, c.outH, c.mode);
    EXPECT_EQ(r.x, c.rect.x) << c.outW << "x" << c.outH << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(r.y, c.rect.y) << c.outW << "x" << c.outH << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(r.w, c.rect.w) << c.outW << "x" << c.outH << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(r.h, c.rect.h) << c.outW << "x" << c.outH << " mode " << static_cast<int>(c.mode);
  }
}

struct Keeping {
  const char* what;
  SDL_Rect window;  // where it is, at the size it is given
  SDL_Rect usable;
  int top, left, bottom, right;  // its frame
  SDL_Rect placed;
};

TEST(KeepOnScreen, ForATableOfWindowsAndScreens) {
  const Keeping cases[] = {
      {"fits: stays", {100, 100, 1280, 960}, {0, 0, 1920, 1080}, 0, 0, 0, 0, {100, 100, 1280, 960}},
      {"doubled at +641+320: up",
       {641, 320, 1280, 960},
       {0, 0, 1920, 1080},
       0,
       0,
       0,
       0,
       {640, 120, 1280, 960}},
      {"with a frame and a panel",
       {641, 320, 1280, 960},
       {0, 30, 1920, 1050},
       20,
       1,
       5,
       1,
       {639, 115, 1280, 960}},
      {"off the left and top",
       {-50, -10, 640, 480},
       {0, 0, 1920, 1080},
       20,
       1,
       5,
       1,
       {1, 20, 640, 480}},
      {"on the second screen",
       {2500, 500, 1280, 960},
       {1920, 0, 1920, 1080},
       0,
       0,
       0,
       0,
       {2500, 120, 1280, 960}},
      {"too big: smaller, 4:3",
       {0, 0, 1280, 960},
       {0, 0, 1024, 768},
       20,
       1,
       5,
       1,
       {1, 20, 990, 743}},
      {"no screen: unchanged", {7, 8, 640, 480}, {0, 0, 0, 0}, 0, 0, 0, 0, {7, 8, 640, 480}},
  };
  for (const Keeping& c : cases) {
    const SDL_Rect r = sdl::KeepOnScreen(c.window, c.usable, c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(r.x, c.placed.x) << c.what;
    EXPECT_EQ(r.y, c.placed.y) << c.what;
    EXPECT_EQ(r.w, c.placed.w) << c.what;
    EXPECT_EQ(r.h, c.placed.h) << c.what;
  }
}

TEST(FittingScale, TheLargestWholeScaleWhoseWindowAndFrameFit) {
  struct Case {
    const char* what;
    int asked;
    SDL_Rect usable;
    int top, left, bottom, right;  // the frame
    int scale;
  };
  const Case cases[] = {
      {"1080 lines, no frame: doubled", 2, {0, 0, 1920, 1080}, 0, 0, 0, 0, 2},
      {"1080 lines, a panel and a title bar", 2, {0, 32, 1920, 1048}, 37, 0, 0, 0, 2},
      {"exactly room for it", 2, {0, 0, 1282, 1000}, 35, 1, 5, 1, 2},
      {"one line short", 2, {0, 0, 1282, 999}, 35, 1, 5, 1, 1},
      {"one column short", 2, {0, 0, 1281, 1000}, 35, 1, 5, 1, 1},
      {"a panel of 100 and a frame of 30", 2, {0, 0, 1920, 980}, 25, 2, 5, 2, 1},
      {"1366x768: stays at its size", 2, {0, 0, 1366, 740}, 30, 1, 4, 1, 1},
      {"1600x900 under a panel", 2, {0, 40, 1600, 860}, 30, 1, 4, 1, 1},
      {"1440 lines: three asked, two fit", 3, {0, 0, 2560, 1400}, 37, 0, 0, 0, 2},
      {"4K: three asked", 3, {3840, 0, 3840, 2160}, 37, 0, 0, 0, 3},
      {"too small even at 1: 1 (made smaller)", 2, {0, 0, 800, 480}, 30, 0, 0, 0, 1},
      {"once is never less", 1, {0, 0, 320, 240}, 0, 0, 0, 0, 1},
      {"no screen known: as asked", 2, {0, 0, 0, 0}, 0, 0, 0, 0, 2},
      {"a frame wider than the screen: as asked", 2, {0, 0, 100, 100}, 0, 60, 0, 60, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::FittingScale(c.asked, c.usable, c.top, c.left, c.bottom, c.right), c.scale)
        << c.what;
  }
}

TEST(NoDisplayCause, NamesWhatWasTried) {
  struct Case {
    sdl::DisplayNames names;
    bool waylandNameable;
    const char* cause;
  };
  const Case cases[] = {
      {{nullptr, nullptr, nullptr},
       false,
       "DISPLAY is not set; neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set"},
      {{":77", "", ""},
       false,
       "X display \":77\" (DISPLAY) could not be opened; neither WAYLAND_DISPLAY nor "
       "XDG_RUNTIME_DIR is set"},
      {{":77", nullptr, "/run/user/1000"},
       true,
       "X display \":77\" (DISPLAY) could not be opened; no Wayland socket at "
       "\"/run/user/1000/wayland-0\""},
      {{nullptr, "wayland-1", "/run/user/1000"},
       true,
       "DISPLAY is not set; no Wayland socket at \"/run/user/1000/wayland-1\" (WAYLAND_DISPLAY)"},
      {{nullptr, "/tmp/w/sock", nullptr},
       true,
       "DISPLAY is not set; no Wayland socket at \"/tmp/w/sock\" (WAYLAND_DISPLAY)"},
      {{nullptr, "wayland-1", nullptr},
       false,
       "DISPLAY is not set; WAYLAND_DISPLAY \"wayland-1\" names no socket without "
       "XDG_RUNTIME_DIR, which is not set"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::WaylandNameable(c.names), c.waylandNameable) << c.cause;
    EXPECT_EQ(sdl::NoDisplayCause(c.names), c.cause);
  }
}

// A picture whose every pixel tells where it came from.
std::vector<std::uint32_t> Numbered() {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      pixels[static_cast<std::size_t>(y) * kScreenWidth + x] =
          0xFF000000u | static_cast<std::uint32_t>(y << 10 | x);
    }
  }
  return pixels;
}
int SourceX(std::uint32_t pixel) { return static_cast<int>(pixel & 1023); }
int SourceY(std::uint32_t pixel) { return static_cast<int>((pixel >> 10) & 1023); }

// How many output columns (or rows) each source column (row) became.
struct Spans {
  std::vector<int> widths;
  bool ordered = true;  // sources never go back
};
Spans Count(const std::vector<int>& sources, int size) {
  Spans spans;
  spans.widths.assign(static_cast<std::size_t>(size), 0);
  int last = -1;
  for (int s : sources) {
    if (s < last) spans.ordered = false;
    last = s;
    ++spans.widths[static_cast<std::size_t>(s)];
  }
  return spans;
}

TEST(NearestScaler, EverySourcePixelBecomesAnEvenBlockOrNearlySo) {
  const std::vector<std::uint32_t> picture = Numbered();
  // Outputs the windows and screens above give, in both modes.
  const int sizes[][2] = {{640, 480}, {1280, 960}, {1920, 1080}, {1366, 768},
                          {800, 600}, {320, 240},  {1080, 1920}};
  for (const auto& size : sizes) {
    for (ScaleMode mode : {ScaleMode::Integer, ScaleMode::Nearest}) {
      const int outW = size[0], outH = size[1];
      SCOPED_TRACE(std::to_string(outW) + "x" + std::to_string(outH) + " mode " +
                   std::to_string(static_cast<int>(mode)));
      const SDL_Rect rect = sdl::PictureRect(outW, outH, mode);
      const std::uint32_t kUntouched = 0x12345678u;
      std::vector<std::uint32_t> out(static_cast<std::size_t>(outW) * outH, kUntouched);
      sdl::NearestScaler scaler;
      scaler.Scale(picture.data(), kScreenWidth * 4, out.data(), outW * 4, rect);

      auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y) * outW + x]; };
      // Nothing is written outside the rectangle; inside, each output row
      // and column takes one source row and column. (Every third row is
      // looked at whole: repeated rows are copies of those above them.)
      std::vector<int> rows, columns;
      for (int x = 0; x < rect.w; ++x) columns.push_back(SourceX(at(rect.x + x, rect.y)));
      for (int y = 0; y < outH; ++y) {
        const bool inside = y >= rect.y && y < rect.y + rect.h;
        if (inside) rows.push_back(SourceY(at(rect.x, y)));
        if (y % 3 != 0 && y != rect.y + rect.h - 1) continue;
        for (int x = 0; x < outW; ++x) {
          const bool in = inside && x >= rect.x && x < rect.x + rect.w;
          ASSERT_EQ(at(x, y) != kUntouched, in) << x << "," << y;
          if (!in) continue;
          ASSERT_EQ(SourceX(at(x, y)), columns[static_cast<std::size_t>(x - rect.x)]);
          ASSERT_EQ(SourceY(at(x, y)), rows.back());
        }
      }
      const Spans across = Count(columns, kScreenWidth);
      const Spans down = Count(rows, kScreenHeight);
      EXPECT_TRUE(across.ordered);
      EXPECT_TRUE(down.ordered);
      const auto [minW, maxW] = std::minmax_element(across.widths.begin(), across.widths.end());
      const auto [minH, maxH] = std::minmax_element(down.widths.begin(), down.widths.end());
      if (rect.w >= kScreenWidth) {
        // Enlarged: every source pixel shown, as a block of whole pixels
        // that differ in size by one at most; all alike at a whole multiple.
        EXPECT_GE(*minW, 1);
        EXPECT_GE(*minH, 1);
        EXPECT_LE(*maxW - *minW, 1);
        EXPECT_LE(*maxH - *minH, 1);
        if (rect.w % kScreenWidth == 0) {
          EXPECT_EQ(*minW, rect.w / kScreenWidth);
          EXPECT_EQ(*maxW, rect.w / kScreenWidth);
          EXPECT_EQ(*minH, rect.h / kScreenHeight);
          EXPECT_EQ(*maxH, rect.h / kScreenHeight);
        }
      } else {
        // Shrunk: no source pixel stands for more than one output pixel.
        EXPECT_LE(*maxW, 1);
        EXPECT_LE(*maxH, 1);
      }
    }
  }
}

TEST(Pacing, ALoopBehindSkipsTheFramesItMissedAndKeepsItsSchedule) {
  struct Case {
    std::uint64_t now;       // when the frame is done (10 ticks a frame)
    std::uint64_t wait;      // Advance's answer
    int most;                // TakeBehind's limit
    int skipped;             // its answer
    std::uint64_t deadline;  // afterwards
  };
  // Deadlines fall on 10, 20, 30, ... from a start at 0.
  const Case cases[] = {
      {0, 10, 4, 0, 10},    // on time
      {19, 1, 4, 0, 20},    // still in time
      {38, 0, 4, 0, 30},    // 8 ticks late: shown at once, nothing skipped
      {41, 0, 4, 0, 40},    // caught up by itself
      {65, 0, 4, 1, 60},    // 15 late: frame 50 is skipped, this one counts as 60's
      {72, 0, 4, 0, 70},    // back on the schedule
      {114, 0, 4, 3, 110},  // 34 late: three frames skipped
      {119, 1, 4, 0, 120},  // and on time again
      {200, 0, 4, 4, 200},  // 70 late: four skipped (the most), three forgotten
      {205, 5, 4, 0, 210},  // the schedule goes on from there
      {500, 0, 0, 0, 500},  // a loop that skips nothing just keeps the schedule
      {507, 3, 4, 0, 510},
  };
  sdl::FramePacer pacer(60, 600);
  for (const Case& c : cases) {
    EXPECT_EQ(pacer.Advance(c.now), c.wait) << "at " << c.now;
    EXPECT_EQ(pacer.TakeBehind(c.most), c.skipped) << "at " << c.now;
    EXPECT_EQ(pacer.TakeBehind(c.most), 0) << "at " << c.now;  // taken once
    EXPECT_EQ(pacer.deadline(), c.deadline) << "at " << c.now;
  }
}

// The page's canvas takes the bytes R, G, B, A: each pixel has red and blue
// swapped and is opaque, whatever its alpha, in rows of any length (the
// web build turns four pixels at a time, then the rest one by one).
TEST(ToCanvasOrder, SwapsRedAndBlueAndMakesEveryPixelOpaque) {
  struct Case {
    std::uint32_t argb, rgba;
  };
  const Case cases[] = {
      {0xff112233u, 0xff332211u}, {0x00112233u, 0xff332211u}, {0x80ff0000u, 0xff0000ffu},
      {0x0000ff00u, 0xff00ff00u}, {0x000000ffu, 0xffff0000u}, {0xffffffffu, 0xffffffffu},
      {0x00000000u, 0xff000000u}, {0x7fa5c3e1u, 0xffe1c3a5u}, {0x01020304u, 0xff040302u},
  };
  const std::size_t n = std::size(cases);
  for (std::size_t count = 0; count <= n; ++count) {
    SCOPED_TRACE("a row of " + std::to_string(count));
    std::vector<std::uint32_t> in(n), out(n + 1, 0x12345678u);
    for (std::size_t i = 0; i < n; ++i) in[i] = cases[(i + count) % n].argb;
    sdl::ToCanvasOrder(in.data(), out.data(), static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i], cases[(i + count) % n].rgba) << i;
    }
    for (std::size_t i = count; i <= n; ++i) EXPECT_EQ(out[i], 0x12345678u) << i;
  }
}

}  // namespace
}  // namespace hb::testing
