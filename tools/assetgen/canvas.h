// A floating-point painting surface and the anti-aliased shape helpers every
// picture of the game is drawn with. Shapes are signed distance functions in
// the sprite's own coordinates; a Place maps them onto the canvas, so the same
// sprite code draws a 64-pixel tomato cell or a 400-pixel tomato on a poster.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Color {
  float r = 0, g = 0, b = 0;
};

// 0..255 components, the way the palette is written down.
constexpr Color Rgb(int r, int g, int b) {
  return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
               static_cast<float>(b) / 255.0f};
}

Color Mix(Color a, Color b, float t);
Color Scale(Color c, float k);
// Relative luminance as the WCAG contrast ratio uses it: 0 black, 1 white.
float Luminance(Color c);
// The WCAG contrast ratio of two colours, 1 (none) to 21 (black on white).
float Contrast(Color a, Color b);

// Premultiplied colour with coverage.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
};

class Canvas {
 public:
  Canvas(int width, int height);  // fully transparent
  Canvas(int width, int height, Color fill);

  int width() const { return width_; }
  int height() const { return height_; }
  const Pixel& at(int x, int y) const { return pixels_[Index(x, y)]; }
  Pixel& at(int x, int y) { return pixels_[Index(x, y)]; }

  // Source-over with the given colour and coverage 0..1.
  void Blend(int x, int y, Color c, float coverage);
  // Source-over of another canvas, its top-left at (dx, dy).
  void Draw(const Canvas& src, int dx, int dy, float opacity = 1.0f);

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  int width_;
  int height_;
  std::vector<Pixel> pixels_;
};

// Where a sprite's local coordinates land: canvas = origin + scale * local,
// optionally rotated by `angle` radians about the local origin.
struct Place {
  float x = 0, y = 0, scale = 1, angle = 0;
};

using Sdf = std::function<float(float, float)>;
using Paint = std::function<Color(float, float)>;

struct Box {
  float x0, y0, x1, y1;  // local coordinates
};

// Fills the shape (distance <= 0) inside the local box with the paint.
// `grow` widens the shape by that many local pixels (used for outlines).
void Fill(Canvas& c, const Place& at, const Box& box, const Sdf& shape, const Paint& paint,
          float opacity = 1.0f, float grow = 0.0f);
void Fill(Canvas& c, const Place& at, const Box& box, const Sdf& shape, Color color,
          float opacity = 1.0f, float grow = 0.0f);
// The outline ring first, then the shape: the usual cartoon look.
void FillOutlined(Canvas& c, const Place& at, const Box& box, const Sdf& shape, const Paint& paint,
                  Color outline, float width);

// Distance functions, all in local pixels.
Sdf Circle(float cx, float cy, float r);
Sdf Ellipse(float cx, float cy, float rx, float ry, float angle = 0);
Sdf Capsule(float ax, float ay, float bx, float by, float r);
Sdf RoundRect(float x0, float y0, float x1, float y1, float radius);
Sdf Union(Sdf a, Sdf b);
Sdf SmoothUnion(Sdf a, Sdf b, float k);
Sdf Intersect(Sdf a, Sdf b);
Sdf Subtract(Sdf a, Sdf b);
Sdf Polygon(std::vector<float> xy);  // x0, y0, x1, y1, ...

// Paints.
Paint Solid(Color c);
// A ball lit from the upper left: `base` in the middle, `light` towards the
// highlight point, `shade` at the rim away from it.
Paint Shaded(float cx, float cy, float r, Color base, Color light, Color shade);
Paint VerticalGradient(float y0, float y1, Color top, Color bottom);

// Whole-canvas helpers in canvas pixels.
void FillRect(Canvas& c, int x0, int y0, int x1, int y1, Color color, float opacity = 1.0f);
void VerticalGradientRect(Canvas& c, int x0, int y0, int x1, int y1, Color top, Color bottom);

// Writes the canvas as PNG through SDL_image. Keyed pictures become RGB with
// pure green where the coverage is below one half; opaque ones are RGB over
// `matte`; with alpha they are RGBA. Returns false on failure.
enum class PngKind { kKeyed, kOpaque, kAlpha };
bool SavePng(const Canvas& c, const std::string& path, PngKind kind);

// The colour that marks transparency; never used for a visible pixel.
inline constexpr std::uint8_t kKeyR = 0, kKeyG = 255, kKeyB = 0;

}  // namespace assetgen
