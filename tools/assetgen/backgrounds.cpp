#include "backgrounds.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <string>

#include "noise.h"
#include "palette.h"
#include "sprites.h"
#include "text.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Box Around(float x, float y, float r) { return Box{x - r, y - r, x + r, y + r}; }

void Cloud(Canvas& c, float x, float y, float s, float opacity = 0.95f) {
  const Place at{x, y, s};
  Sdf puff = RoundRect(-30, -2, 30, 10, 6);
  puff = Union(puff, Circle(-14, -2, 11));
  puff = Union(puff, Circle(6, -8, 15));
  puff = Union(puff, Circle(22, 0, 9));
  Fill(c, at, Box{-36, -26, 36, 14}, puff, VerticalGradient(-20, 10, pal::kCloud, pal::kSkyLow),
       opacity);
}

void Sun(Canvas& c, float x, float y, float r, Color core, Color glow) {
  for (int i = 0; i < 12; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / 12.0f;
    Fill(c, Place{x, y}, Around(0, 0, r * 2.2f),
         Capsule(r * 1.25f * std::cos(a), r * 1.25f * std::sin(a), r * 1.75f * std::cos(a),
                 r * 1.75f * std::sin(a), r * 0.09f),
         core, 0.7f);
  }
  Fill(c, Place{x, y}, Around(0, 0, r * 1.3f), Circle(0, 0, r * 1.12f), glow, 0.45f);
  FillOutlined(c, Place{x, y}, Around(0, 0, r + 2), Circle(0, 0, r),
               Shaded(0, 0, r, core, pal::kWhite, glow), glow, 1.0f);
}

// Rolling hills whose top edge follows a few sine waves.
void Hills(Canvas& c, float baseY, float amp, float phase, Color top, Color bottom) {
  for (int x = 0; x < c.width(); ++x) {
    const float fx = static_cast<float>(x);
    const float edge = baseY - amp * (0.6f * std::sin(fx * 0.011f + phase) +
                                      0.4f * std::sin(fx * 0.027f + 2.0f * phase));
    for (int y = std::max(0, static_cast<int>(edge) - 1); y < c.height(); ++y) {
      const float cover = std::clamp(static_cast<float>(y) - edge + 0.5f, 0.0f, 1.0f);
      const float t = std::clamp((static_cast<float>(y) - edge) / 120.0f, 0.0f, 1.0f);
      c.Blend(x, y, Mix(top, bottom, t), cover);
    }
  }
}

// Ploughed rows running towards the horizon, green tufts along them. Each
// pixel averages a 4×4 grid of samples so the far rows do not shimmer.
void FieldRows(Canvas& c, int horizon, float vanishX, std::uint32_t seed) {
  const int h = c.height();
  for (int y = horizon; y < h; ++y) {
    for (int x = 0; x < c.width(); ++x) {
      float green = 0.0f;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const float py = static_cast<float>(y) + (static_cast<float>(sy) - 1.5f) * 0.25f;
          const float px = static_cast<float>(x) + (static_cast<float>(sx) - 1.5f) * 0.25f;
          const float depth =
              std::max(py - static_cast<float>(horizon), 0.0f) / static_cast<float>(h - horizon);
          const float u = (px - vanishX) / (0.15f + depth) / 46.0f;
          green += 0.5f + 0.5f * std::cos(u * 2.0f * kPi) > 0.62f ? 1.0f / 16.0f : 0.0f;
        }
      }
      const float depth = static_cast<float>(y - horizon) / static_cast<float>(h - horizon);
      const float n = TileNoise(static_cast<float>(x), static_cast<float>(y), 6.0f, 1024, seed);
      const Color soil = Mix(pal::kSoil, pal::kSoilDark, 0.3f * n);
      const Color grass = Mix(pal::kGrass, pal::kGrassDark, 0.4f * n + 0.3f * depth);
      c.Blend(x, y, Mix(soil, grass, green), 1.0f);
    }
  }
}

void Sprinkle(Canvas& c, int x0, int y0, int x1, int y1, int count, Color col, std::uint64_t seed) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const float x = rng.Range(static_cast<float>(x0), static_cast<float>(x1));
    const float y = rng.Range(static_cast<float>(y0), static_cast<float>(y1));
    Fill(c, Place{x, y}, Around(0, 0, 4), Circle(0, 0, rng.Range(1.2f, 2.2f)), col, 0.9f);
  }
}

void Tomato(Canvas& c, float x, float y, float s, TomatoPose pose, float angle = 0.0f) {
  DrawTomato(c, Place{x, y, s, angle}, pose);
}

void FlyingPotato(Canvas& c, float x, float y, float s, float angle = 0.0f) {
  DrawSpeedLines(c, Place{x - 10 * s, y, s, angle}, 22.0f);
  DrawPotato(c, Place{x, y, s, angle});
}

// Red-and-white picnic cloth.
void Gingham(Canvas& c, int cell, Color paper, Color stripe) {
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const bool sx = (x / cell) % 2 == 0, sy = (y / cell) % 2 == 0;
      const float k = (sx ? 0.5f : 0.0f) + (sy ? 0.5f : 0.0f);
      c.at(x, y) = Pixel{paper.r, paper.g, paper.b, 1.0f};
      c.Blend(x, y, stripe, k);
    }
  }
}

// A strip of leaves with little tomatoes hanging from it.
void Vine(Canvas& c, float y, std::uint64_t seed) {
  Rng rng(seed);
  for (int x = -10; x < c.width() + 10; x += 2) {
    const float fx = static_cast<float>(x);
    c.Blend(x, static_cast<int>(y + 4 * std::sin(fx * 0.03f)), pal::kLeafDark, 1.0f);
    c.Blend(x, static_cast<int>(y + 4 * std::sin(fx * 0.03f)) + 1, pal::kLeafDark, 1.0f);
  }
  for (float x = 10; x < static_cast<float>(c.width()); x += 34) {
    const float vy = y + 4 * std::sin(x * 0.03f);
    const float a = rng.Range(-0.6f, 0.6f) + (static_cast<int>(x) % 68 < 34 ? 0.5f : -0.5f);
    FillOutlined(c, Place{x, vy, 1, a}, Box{-2, -7, 20, 7}, Ellipse(9, 0, 9, 4),
                 VerticalGradient(-4, 4, pal::kLeafLight, pal::kLeaf), pal::kLeafDark, 1.0f);
  }
}

}  // namespace

Canvas TitleBackground() {
  Canvas c(640, 480);
  VerticalGradientRect(c, 0, 0, 640, 330, pal::kSkyTop, pal::kSkyLow);
  Sun(c, 572, 70, 34, pal::kSun, pal::kSunset);
  Cloud(c, 70, 150, 1.2f);
  Cloud(c, 520, 180, 1.0f);
  Cloud(c, 230, 190, 0.7f, 0.8f);
  Hills(c, 275, 18, 0.4f, Rgb(150, 214, 120), Rgb(96, 180, 96));
  Hills(c, 312, 10, 2.1f, Rgb(96, 186, 88), Rgb(60, 150, 72));
  FieldRows(c, 330, 330, 11u);
  // The action stays clear of the title at the top and the menu in the middle.
  DrawCannon(c, Place{118, 408, 2.6f, -0.18f});
  DrawMuzzleBlast(c, Place{196, 382, 1.6f});
  FlyingPotato(c, 262, 362, 1.7f, -0.2f);
  FlyingPotato(c, 440, 300, 1.5f, -0.3f);
  Tomato(c, 506, 282, 2.4f, TomatoPose::kSplatHigh);
  Tomato(c, 596, 410, 1.7f, TomatoPose::kFall1, 0.1f);
  Tomato(c, 470, 430, 1.5f, TomatoPose::kSquashLow);
  Tomato(c, 440, 150, 1.1f, TomatoPose::kFall2);
  Tomato(c, 600, 250, 1.0f, TomatoPose::kFall0);
  Tomato(c, 40, 280, 0.9f, TomatoPose::kFall0, -0.2f);
  FlyingPotato(c, 340, 440, 1.3f);
  Sprinkle(c, 400, 230, 640, 470, 40, pal::kTomatoJuice, 77u);
  return c;
}

bool OptionsBackground(Canvas& c) {
  const std::string font = FindGameFont();
  if (font.empty()) {
    std::fprintf(stderr, "assetgen: the IPAGothic font is not installed\n");
    return false;
  }
  // The game writes "ロード中..." over this picture while it loads, at
  // (480, 420) in black in its default font of 28 pixels.
  constexpr int kLoadingX = 480, kLoadingY = 420;
  TextPen loading(font, 28), hints(font, 20);
  if (!loading.ok() || !hints.ok()) {
    std::fprintf(stderr, "assetgen: cannot open %s\n", font.c_str());
    return false;
  }
  c = Canvas(640, 480);
  Gingham(c, 24, pal::kCream, pal::kPink);
  Vine(c, 14, 5u);
  Vine(c, 466, 6u);
  // Produce at the sides, away from the options box and the bar below.
  Tomato(c, 70, 110, 1.8f, TomatoPose::kFall0, -0.15f);
  Tomato(c, 150, 170, 1.2f, TomatoPose::kFall2, 0.2f);
  Tomato(c, 560, 120, 1.6f, TomatoPose::kFall1, 0.15f);
  DrawPotato(c, Place{72, 318, 2.2f, 0.3f});
  DrawPotato(c, Place{146, 354, 1.6f, -0.4f});
  DrawCannon(c, Place{540, 250, 1.6f});

  // A bar along the bottom: the keys of the options screen on the left,
  // and on the right the place of the loading text, with an even margin
  // round that text on its three open sides.
  constexpr int kMargin = 9, kGap = 28;
  const TextPen::Ink text = loading.InkOf("ロード中...");
  const int top = kLoadingY + text.y0 - kMargin, bottom = kLoadingY + text.y1 + kMargin;
  const int right = kLoadingX + text.x1 + kMargin;
  struct Hint {
    const char* key;
    const char* action;
  };
  constexpr Hint kHints[] = {{"↑↓", "選択"}, {"←→", "音量"}, {"Z", "切替"}, {"X", "戻る"}};
  constexpr int kKeyGap = 4, kHintGap = 14;
  int width = 0;
  for (const Hint& h : kHints) width += hints.Width(h.key) + kKeyGap + hints.Width(h.action);
  width += kHintGap * (static_cast<int>(std::size(kHints)) - 1);
  const int hintsX = kLoadingX + text.x0 - kGap - width;
  const TextPen::Ink line = hints.InkOf("↑↓選択←→音量Z切替X戻る");
  const int hintsY = (top + bottom) / 2 - (line.y0 + line.y1) / 2;
  const int left = hintsX + line.x0 - kMargin;
  FillOutlined(c, Place{},
               Box{static_cast<float>(left - 4), static_cast<float>(top - 4),
                   static_cast<float>(right + 4), static_cast<float>(bottom + 4)},
               RoundRect(static_cast<float>(left), static_cast<float>(top),
                         static_cast<float>(right), static_cast<float>(bottom), 8),
               Solid(pal::kWhite), pal::kOutline, 1.5f);
  int x = hintsX;
  for (const Hint& h : kHints) {
    x += hints.Write(c, x, hintsY, h.key, pal::kKeyBlue) + kKeyGap;
    x += hints.Write(c, x, hintsY, h.action, pal::kInk) + kHintGap;
  }
  return true;
}

Canvas ResultBackground() {
  Canvas c(640, 480);
  VerticalGradientRect(c, 0, 0, 640, 340, Rgb(255, 168, 110), Rgb(255, 228, 170));
  Sun(c, 385, 190, 46, Rgb(255, 236, 140), Rgb(255, 150, 90));
  Cloud(c, 330, 70, 0.9f, 0.6f);
  Cloud(c, 440, 110, 0.7f, 0.5f);
  Hills(c, 300, 16, 1.2f, Rgb(170, 180, 100), Rgb(110, 150, 80));
  Hills(c, 340, 8, 3.0f, Rgb(110, 166, 82), Rgb(76, 130, 70));
  FieldRows(c, 350, 385, 21u);
  // The harvest: a heap of tomatoes at the lower left, potatoes at the right.
  const std::array<std::array<float, 3>, 6> heap{{{40, 440, 1.2f},
                                                  {100, 450, 1.3f},
                                                  {160, 446, 1.1f},
                                                  {70, 400, 1.1f},
                                                  {130, 404, 1.2f},
                                                  {100, 360, 1.0f}}};
  for (const auto& t : heap)
    Tomato(c, t[0], t[1], t[2], TomatoPose::kFall0, 0.1f * (t[0] - 100) / 60);
  DrawPotato(c, Place{530, 440, 1.8f, 0.2f});
  DrawPotato(c, Place{610, 400, 1.5f, -0.3f});
  DrawCannon(c, Place{450, 436, 1.4f, -0.1f});
  Tomato(c, 36, 250, 1.0f, TomatoPose::kSplatHigh);
  Tomato(c, 600, 430, 0.8f, TomatoPose::kSquashLow);
  // The game writes "ハイスコア" at (470, 52) in pale yellow over the sky
  // and "PUSH SPACE" at (230, 400) in magenta over the field, both in its
  // menu font of 28 pixels with a black shadow. Each gets a plaque to stand
  // on: a dark wooden sign hanging in the sky for the pale text, a light
  // paper label in the field for the dark one.
  for (float x : {486.0f, 594.0f})
    Fill(c, Place{}, Box{x - 3, -1, x + 3, 46}, Capsule(x, -4, x, 44, 1.2f), pal::kOutline);
  const Paint board = [](float x, float y) {
    const float grain = TileNoise(x * 0.25f, y * 2.0f, 4.0f, 64, 13u);
    return Mix(Rgb(104, 60, 34), Rgb(80, 44, 26), 0.6f * grain + 0.4f * (y - 42.0f) / 46.0f);
  };
  FillOutlined(c, Place{}, Box{450, 36, 630, 94}, RoundRect(456, 42, 624, 88, 6), board,
               pal::kOutline, 2.0f);
  for (float x : {486.0f, 594.0f})
    Fill(c, Place{}, Box{x - 4, 42, x + 4, 50}, Circle(x, 46, 2.0f), pal::kSteelDark);
  FillOutlined(c, Place{}, Box{210, 384, 392, 442}, RoundRect(216, 390, 386, 436, 8),
               VerticalGradient(390, 436, pal::kWhite, pal::kPaper), pal::kOutline, 1.5f);
  return c;
}

}  // namespace assetgen
