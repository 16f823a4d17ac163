#include "sprites.h"

#include <array>
#include <numbers>

#include "game/asset_manifest.h"
#include "noise.h"
#include "palette.h"

namespace assetgen {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float Deg(float degrees) { return degrees * kPi / 180.0f; }

Place Child(const Place& parent, float lx, float ly, float angle = 0.0f, float scale = 1.0f) {
  const float ca = std::cos(parent.angle), sa = std::sin(parent.angle);
  return Place{parent.x + parent.scale * (lx * ca - ly * sa),
               parent.y + parent.scale * (lx * sa + ly * ca), parent.scale * scale,
               parent.angle + angle};
}

// A glossy white spot: the little shine that makes things look round.
void Shine(Canvas& c, const Place& at, float x, float y, float rx, float ry, float angle,
           float opacity = 0.85f) {
  Fill(c, at, Box{x - rx - 1, y - rx - 1, x + rx + 1, y + rx + 1}, Ellipse(x, y, rx, ry, angle),
       pal::kWhite, opacity);
}

// The green star of leaves on top of a tomato, local origin at the stem.
void DrawCalyx(Canvas& c, const Place& at, float spread) {
  const Box box{-16, -12, 16, 10};
  Sdf leaves = Circle(0, 0, 3.0f);
  const std::array<float, 5> angles{-160, -110, -70, -20, 90};
  for (float a : angles) {
    const float r = Deg(a + spread);
    leaves = Union(leaves, Ellipse(7.0f * std::cos(r), 3.5f * std::sin(r) + 1.0f, 7.5f, 2.6f,
                                   std::atan2(3.5f * std::sin(r), 7.0f * std::cos(r))));
  }
  const Paint leafPaint = [](float, float y) {
    return Mix(pal::kLeafLight, pal::kLeaf, std::clamp((y + 4.0f) / 7.0f, 0.0f, 1.0f));
  };
  FillOutlined(c, at, box, leaves, leafPaint, pal::kLeafDark, 1.2f);
  // The stem, bent a little the other way from the leaves.
  const float tip = -0.12f * spread;
  FillOutlined(c, at, Box{-6, -9, 6, 2}, Capsule(0, 0, 1.0f + tip, -4.5f, 1.5f), Solid(pal::kLeaf),
               pal::kLeafDark, 1.0f);
}

void DrawFace(Canvas& c, const Place& at, float look, bool dizzy) {
  for (float ex : {-5.0f, 5.0f}) {
    if (dizzy) {
      Fill(c, at, Box{ex - 4, -4, ex + 4, 4}, Capsule(ex - 2.5f, -2.5f, ex + 2.5f, 2.5f, 0.9f),
           pal::kInk);
      Fill(c, at, Box{ex - 4, -4, ex + 4, 4}, Capsule(ex - 2.5f, 2.5f, ex + 2.5f, -2.5f, 0.9f),
           pal::kInk);
      continue;
    }
    Fill(c, at, Box{ex - 4, -5, ex + 4, 5}, Ellipse(ex + look, 0, 2.1f, 3.0f), pal::kInk);
    Fill(c, at, Box{ex - 4, -5, ex + 4, 5}, Circle(ex + look + 0.7f, -1.2f, 0.9f), pal::kWhite);
  }
  for (float bx : {-9.0f, 9.0f})
    Fill(c, at, Box{bx - 4, 2, bx + 4, 8}, Ellipse(bx, 5, 3.0f, 1.8f), pal::kBlush, 0.7f);
  // A small smile (an arc: the ring of a circle cut to its lower half).
  const Sdf ring = Subtract(Circle(0, 2.5f, 3.2f), Circle(0, 2.5f, 2.0f));
  Fill(c, at, Box{-4, 2, 4, 7}, Intersect(ring, [](float, float y) { return 3.6f - y; }),
       pal::kInk);
}

void DrawFallingTomato(Canvas& c, const Place& at, float leafSpread, float look) {
  const Sdf upper = Circle(6, -3, 19.0f);
  const Sdf lower = Circle(6, 19.5f, 10.5f);
  const Sdf body = SmoothUnion(upper, lower, 3.0f);
  const Paint upperPaint = Shaded(6, -3, 19, pal::kTomato, pal::kTomatoLight, pal::kTomatoShade);
  const Paint lowerPaint =
      Shaded(6, 19.5f, 10.5f, pal::kTomato, pal::kTomatoLight, pal::kTomatoShade);
  const Paint bodyPaint = [=](float x, float y) {
    return y < 12.0f ? upperPaint(x, y) : lowerPaint(x, y);
  };
  FillOutlined(c, at, Box{-15, -24, 27, 31}, body, bodyPaint, pal::kOutline, 1.6f);
  // The crease between the two lobes, so the little one reads as its own part.
  const Sdf crease = Subtract(Circle(6, 20.5f, 11.0f), Circle(6, 20.5f, 9.8f));
  Fill(c, at, Box{-6, 8, 18, 14}, Intersect(crease, [](float, float y) { return y - 12.2f; }),
       pal::kTomatoShade, 0.9f);
  Shine(c, at, -2.5f, -13.0f, 5.0f, 2.6f, Deg(-35));
  Shine(c, at, 2.0f, 14.5f, 2.6f, 1.4f, Deg(-30), 0.7f);
  DrawFace(c, Child(at, 6, -1), look, false);
  DrawCalyx(c, Child(at, 6, -21), leafSpread);
}

float Wavy(float angle, float seed) {
  return std::sin(5.0f * angle + seed) * 0.55f + std::sin(9.0f * angle + 2.0f * seed) * 0.3f +
         std::sin(3.0f * angle - seed) * 0.25f;
}

// A juicy splat: a wavy blob with droplets and seeds around (cx, cy).
void DrawSplat(Canvas& c, const Place& at, float cx, float cy, float radius, float seed,
               int droplets) {
  const Sdf blob = [=](float x, float y) {
    const float a = std::atan2(y - cy, x - cx);
    return std::hypot(x - cx, y - cy) - radius * (1.0f + 0.22f * Wavy(a, seed));
  };
  Sdf drops = Circle(1e4f, 1e4f, 1.0f);
  Rng rng(static_cast<std::uint64_t>(seed * 1000.0f) + 17u);
  for (int i = 0; i < droplets; ++i) {
    const float a = rng.Range(0.0f, 2.0f * kPi);
    const float d = radius * rng.Range(1.3f, 1.6f);
    drops = Union(
        drops, Circle(cx + d * std::cos(a), cy + d * std::sin(a), radius * rng.Range(0.1f, 0.2f)));
  }
  const float span = radius * 2.0f;
  const Box box{cx - span, cy - span, cx + span, cy + span};
  const Sdf all = Union(blob, drops);
  const Paint juice = [=](float x, float y) {
    const float t = std::clamp(
        std::hypot(x - cx + radius * 0.25f, y - cy + radius * 0.3f) / (radius * 1.2f), 0.0f, 1.0f);
    return Mix(pal::kTomatoLight, pal::kTomatoJuice, std::sqrt(t));
  };
  FillOutlined(c, at, box, all, juice, pal::kTomatoShade, 1.4f);
  // Pulp and seeds.
  for (int i = 0; i < 9; ++i) {
    const float a = rng.Range(0.0f, 2.0f * kPi), d = radius * rng.Range(0.15f, 0.7f);
    const float sx = cx + d * std::cos(a), sy = cy + d * std::sin(a);
    Fill(c, at, Box{sx - 3, sy - 3, sx + 3, sy + 3}, Ellipse(sx, sy, 1.6f, 1.0f, a), pal::kSeed);
  }
  Shine(c, at, cx - radius * 0.35f, cy - radius * 0.4f, radius * 0.22f, radius * 0.1f, Deg(-30),
        0.7f);
}

void DrawSquash(Canvas& c, const Place& at) {
  // A flat puddle of juice with a few drops thrown up to the sides.
  const Sdf puddle = [](float x, float y) {
    return Ellipse(6, 23, 24.0f, 7.5f)(x, y) - 1.2f * std::sin(0.7f * x - 2.63f);
  };
  Sdf drops = Union(Circle(-16, 12, 2.2f), Circle(28, 10, 2.0f));
  drops = Union(drops, Union(Circle(-10, 4, 1.6f), Circle(24, 2, 1.5f)));
  FillOutlined(c, at, Box{-20, 0, 32, 31}, Union(puddle, drops), Solid(pal::kTomatoJuice),
               pal::kTomatoShade, 1.3f);
  for (float sx : {-10.0f, -4.0f, 17.0f, 23.0f})
    Fill(c, at, Box{sx - 3, 20, sx + 3, 27}, Ellipse(sx, 23.5f, 1.6f, 1.0f), pal::kSeed);
  // The flattened tomato sitting in it, seeing stars.
  const Sdf body = Ellipse(6, 15, 17.0f, 10.5f);
  FillOutlined(c, at, Box{-13, 2, 25, 28}, body,
               Shaded(6, 15, 17, pal::kTomato, pal::kTomatoLight, pal::kTomatoShade), pal::kOutline,
               1.6f);
  Shine(c, at, -1, 9, 5.0f, 2.0f, Deg(-15));
  DrawFace(c, Child(at, 6, 15, 0, 0.9f), 0, true);
  DrawCalyx(c, Child(at, 6, 5, Deg(12), 0.85f), 25.0f);
}

void DrawSplatHigh(Canvas& c, const Place& at) {
  DrawSplat(c, at, 6, -4, 17.0f, 1.3f, 7);
  // The calyx knocked off and spinning away.
  DrawCalyx(c, Child(at, 18, -22, Deg(35), 0.8f), -20.0f);
}

}  // namespace

void DrawTomato(Canvas& c, const Place& at, TomatoPose pose) {
  switch (pose) {
    case TomatoPose::kFall0:
      DrawFallingTomato(c, at, 0.0f, 0.0f);
      break;
    case TomatoPose::kFall1:
      DrawFallingTomato(c, Place{at.x, at.y, at.scale, at.angle + Deg(4)}, -22.0f, -1.0f);
      break;
    case TomatoPose::kFall2:
      DrawFallingTomato(c, Place{at.x, at.y, at.scale, at.angle - Deg(4)}, 22.0f, 1.0f);
      break;
    case TomatoPose::kSplatHigh:
      DrawSplatHigh(c, at);
      break;
    case TomatoPose::kSquashLow:
      DrawSquash(c, at);
      break;
  }
}

void DrawPotato(Canvas& c, const Place& at) {
  const Sdf lumpy = [](float x, float y) {
    const float a = std::atan2(y, x);
    const float bump = 0.6f * std::sin(3.0f * a + 0.7f) + 0.4f * std::sin(5.0f * a + 2.0f);
    return Ellipse(0, 0, 13.0f, 9.0f, Deg(-8))(x, y) - bump;
  };
  FillOutlined(c, at, Box{-15, -11, 15, 11}, lumpy,
               Shaded(0, 0, 12, pal::kPotato, pal::kPotatoLight, pal::kPotatoShade), pal::kOutline,
               1.3f);
  const std::array<std::array<float, 2>, 4> eyes{{{-6, -2}, {3, 3}, {7, -4}, {-2, 5}}};
  for (const auto& e : eyes)
    Fill(c, at, Box{e[0] - 2, e[1] - 2, e[0] + 2, e[1] + 2}, Ellipse(e[0], e[1], 1.3f, 0.8f),
         pal::kPotatoEye, 0.9f);
  Shine(c, at, -4, -5, 3.5f, 1.4f, Deg(-12), 0.6f);
}

void DrawCannon(Canvas& c, const Place& at) {
  // Wooden carriage.
  const Sdf carriage = Polygon({-26, 2, 6, 2, 10, 14, -22, 16});
  FillOutlined(c, at, Box{-28, 0, 12, 18}, carriage,
               VerticalGradient(2, 16, pal::kWoodLight, pal::kWood), pal::kOutline, 1.5f);
  for (float y : {6.5f, 11.5f})
    Fill(c, at, Box{-24, y - 1, 8, y + 1}, Capsule(-22, y, 5, y, 0.4f), pal::kWoodDark, 0.6f);
  // Barrel, wide at the breech and slimmer towards the muzzle.
  const Sdf barrel = Union(Polygon({-24, -13, 24, -9, 24, 5, -24, 7}), Circle(-24, -3, 10));
  FillOutlined(c, at, Box{-35, -15, 26, 9}, barrel,
               VerticalGradient(-13, 7, pal::kBarrelLight, pal::kBarrelShade), pal::kOutline, 1.6f);
  Fill(c, at, Box{-30, -12, 20, -6}, Capsule(-26, -9, 16, -6.5f, 1.6f), pal::kWhite, 0.45f);
  // Brass bands and the muzzle ring.
  for (float x : {-12.0f, 6.0f})
    FillOutlined(c, at, Box{x - 3, -14, x + 3, 8},
                 RoundRect(x - 2, -12.5f + 0.08f * (x + 24), x + 2, 6.5f - 0.04f * (x + 24), 1),
                 VerticalGradient(-12, 6, pal::kSteelLight, pal::kBrass), pal::kOutline, 1.0f);
  FillOutlined(c, at, Box{20, -14, 31, 10}, RoundRect(22, -12, 29, 8, 2),
               VerticalGradient(-12, 8, pal::kSteelLight, pal::kBrass), pal::kOutline, 1.4f);
  Fill(c, at, Box{24, -10, 30, 6}, Ellipse(27.5f, -2, 1.6f, 7.0f), pal::kInk);
  // A hopper on top where the potatoes go in, one peeking out.
  FillOutlined(c, at, Box{-22, -20, -6, -8}, Polygon({-21, -18, -9, -18, -12, -10, -18, -10}),
               VerticalGradient(-18, -10, pal::kSteelLight, pal::kSteel), pal::kOutline, 1.2f);
  DrawPotato(c, Child(at, -15, -19, Deg(-20), 0.4f));
  // The wheel.
  const Sdf wheel = Subtract(Circle(-6, 13, 9.5f), Circle(-6, 13, 6.5f));
  FillOutlined(c, at, Box{-17, 2, 5, 24}, wheel, Solid(pal::kWood), pal::kOutline, 1.3f);
  for (int i = 0; i < 4; ++i) {
    const float a = Deg(45.0f * static_cast<float>(i) + 20.0f);
    Fill(c, at, Box{-17, 2, 5, 24},
         Capsule(-6 - 7 * std::cos(a), 13 - 7 * std::sin(a), -6 + 7 * std::cos(a),
                 13 + 7 * std::sin(a), 0.9f),
         pal::kWoodDark);
  }
  FillOutlined(c, at, Box{-10, 9, -2, 17}, Circle(-6, 13, 2.3f), Solid(pal::kSteelLight),
               pal::kOutline, 1.0f);
}

void DrawMuzzleBlast(Canvas& c, const Place& at) {
  const Sdf star = [](float x, float y) {
    const float a = std::atan2(y, x);
    return std::hypot(x, y) - 9.0f * (1.0f + 0.35f * std::cos(7.0f * a));
  };
  Fill(c, at, Box{-14, -14, 14, 14}, star, pal::kSun, 0.95f);
  Fill(c, at, Box{-8, -8, 8, 8}, Circle(0, 0, 4.5f), pal::kWhite);
  for (int i = 0; i < 4; ++i) {
    const float x = -4.0f - 5.0f * static_cast<float>(i), y = -8.0f - 3.5f * static_cast<float>(i);
    Fill(c, at, Box{x - 8, y - 8, x + 8, y + 8}, Circle(x, y, 4.0f + 1.2f * static_cast<float>(i)),
         pal::kWhite, 0.65f);
  }
}

void DrawSpeedLines(Canvas& c, const Place& at, float length) {
  for (int i = -1; i <= 1; ++i) {
    const float y = 5.0f * static_cast<float>(i);
    const float len = length * (i == 0 ? 1.0f : 0.7f);
    Fill(c, at, Box{-len - 2, y - 2, 2, y + 2}, Capsule(-len, y, -2, y, 1.1f), pal::kWhite, 0.8f);
  }
}

// The strip holds the tomato's five poses, each drawn for a 64-pixel cell:
// the game cuts it into cells of that size and number.
static_assert(hb::kTomatoStripCells == 5 && hb::kTomatoCellSize == 64);

Canvas TomatoStrip() {
  constexpr int kCell = hb::kTomatoCellSize;
  const std::array<TomatoPose, hb::kTomatoStripCells> poses{
      TomatoPose::kFall0, TomatoPose::kFall1, TomatoPose::kFall2, TomatoPose::kSplatHigh,
      TomatoPose::kSquashLow};
  Canvas c(kCell * hb::kTomatoStripCells, kCell);
  for (int k = 0; k < hb::kTomatoStripCells; ++k) {
    // Each cell is painted on its own so nothing spills into a neighbour.
    Canvas cell(kCell, kCell);
    DrawTomato(cell, Place{kCell / 2, kCell / 2}, poses[static_cast<std::size_t>(k)]);
    c.Draw(cell, kCell * k, 0);
  }
  return c;
}

Canvas PotatoPicture() {
  Canvas c(32, 24);
  DrawPotato(c, Place{16, 12});
  return c;
}

Canvas CannonPicture() {
  Canvas c(64, 48);
  DrawCannon(c, Place{32, 24});
  return c;
}

Canvas RailPiece() {
  Canvas c(64, 64);
  // Two sleepers per piece, well inside it, so pieces join without a seam.
  for (float y : {16.0f, 48.0f}) {
    const Paint wood = [y](float x, float py) {
      const float grain = TileNoise(x * 0.5f, py * 4.0f, 4.0f, 16, 7u);
      return Mix(Mix(pal::kWoodLight, pal::kWood, std::clamp((py - y + 5) / 10, 0.0f, 1.0f)),
                 pal::kWoodDark, 0.45f * grain);
    };
    FillOutlined(c, Place{}, Box{10, y - 8, 54, y + 8}, RoundRect(13, y - 5, 51, y + 5, 2), wood,
                 pal::kOutline, 1.2f);
    for (float x : {22.0f, 42.0f})
      Fill(c, Place{}, Box{x - 3, y - 3, x + 3, y + 3}, Circle(x, y - 2.5f, 1.1f), pal::kSteelDark);
  }
  // The steel rails run the full height with shading that does not depend on y.
  for (float x0 : {21.0f, 38.0f}) {
    for (int y = 0; y < 64; ++y) {
      for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x0) + 5; ++x) {
        const float t = (static_cast<float>(x) - x0) / 5.0f;
        Color col = t < 0 || t > 1 ? pal::kOutline
                    : t < 0.35f    ? Mix(pal::kSteelLight, pal::kSteel, t / 0.35f)
                                   : Mix(pal::kSteel, pal::kSteelDark, (t - 0.35f) / 0.65f);
        c.Blend(x, y, col, 1.0f);
      }
    }
  }
  return c;
}

// The lawn of the play field, laid every 32 pixels over the whole screen.
// It covers every pixel, so the field's colour never shows, and keeps to a
// narrow band of brightness: dark enough for the bright combo text, light
// enough for the black score text, and too even for a repeat to show. Its
// life is in the hue, yellow-green to blue-green, and in short strokes of
// blades in every direction, all wrapping over the edges.
Canvas GrassTile() {
  constexpr int kSize = 32;
  // The brightness band: every popup colour from the bright combo colours to
  // black keeps a contrast of at least 3:1 against it.
  constexpr float kDarkest = 0.108f, kLightest = 0.14f;
  const Color cool = Rgb(44, 112, 70), warm = Rgb(84, 114, 42);
  Canvas c(kSize, kSize, pal::kGrass);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Only fine grain: anything as large as the tile would repeat visibly.
      const float hue =
          TileNoise(fx, fy, 2.0f, 16, 5u) * 0.5f + TileNoise(fx, fy, 1.0f, 32, 3u) * 0.5f;
      const float grain = TileNoise(fx, fy, 2.0f, 16, 9u);
      c.at(x, y) = Pixel{0, 0, 0, 0};
      c.Blend(x, y, Scale(Mix(cool, warm, 0.1f + 0.8f * hue), 0.96f + 0.08f * grain), 1.0f);
    }
  }
  // Blades: short strokes, one in each 4 x 4 cell so that they are spread
  // evenly, leaning every way, a little lighter or darker than the ground;
  // each is drawn at every wrap offset so it continues over the edges.
  Rng rng(20240601u);
  for (int cell = 0; cell < 64; ++cell) {
    const float bx = static_cast<float>(cell % 8 * 4) + rng.Range(0.5f, 3.5f);
    const float by = static_cast<float>(cell / 8 * 4) + rng.Range(1.0f, 4.0f);
    const float lean = rng.Range(-2.0f, 2.0f), h = rng.Range(2.5f, 4.5f);
    const Color col = rng.Unit() < 0.5f ? Rgb(96, 132, 56) : Rgb(34, 98, 58);
    const Sdf blade = Polygon({bx - 0.8f, by, bx + 0.8f, by, bx + lean, by - h});
    for (int oy = -kSize; oy <= kSize; oy += kSize)
      for (int ox = -kSize; ox <= kSize; ox += kSize)
        Fill(c, Place{static_cast<float>(ox), static_cast<float>(oy)},
             Box{bx - 3, by - h - 1, bx + 3, by + 1}, blade, col, 0.6f);
  }
  // Every pixel into the band, by its brightness alone.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Pixel& p = c.at(x, y);
      Color col{p.r, p.g, p.b};
      for (int step = 0; step < 64; ++step) {
        const float l = Luminance(col);
        if (l < kDarkest)
          col = Scale(col, 1.01f);
        else if (l > kLightest)
          col = Scale(col, 0.99f);
        else
          break;
      }
      p = Pixel{col.r, col.g, col.b, 1.0f};
    }
  }
  return c;
}

Canvas TomatoIcon(int size) {
  Canvas c(size, size);
  const float s = static_cast<float>(size);
  const float scale = s * 0.9f / 64.0f;  // the tomato spans about 64 local pixels
  DrawTomato(c, Place{s * 0.5f - 6.0f * scale, s * 0.5f - 1.0f * scale, scale}, TomatoPose::kFall0);
  return c;
}

}  // namespace assetgen
