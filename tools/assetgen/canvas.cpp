/*
 * Draws smooth-edged shapes into a floating-point picture and saves it as a PNG. A shape is a
 * function giving the signed distance from a point to its edge, negative inside, and a paint is a
 * function giving the colour at a point; both work in local coordinates, which a Place scales,
 * turns and moves onto the canvas. Fill turns distance into coverage and passes it to
 * Canvas::Blend. Pixels keep their colour multiplied by alpha from there on, so Draw and SavePng
 * must treat it as such.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL_image.h>

namespace assetgen {

// The factor is not clamped here: a t outside 0 to 1 runs past both colours, so callers clamp it
// where it could.
Color Mix(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Color Scale(Color c, float k) { return Color{c.r * k, c.g * k, c.b * k}; }

namespace {

float Linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

}  // namespace

float Luminance(Color c) {
  return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
}

// The order of the arguments does not matter. The ratio runs from 1 for equal luminance to 21 for
// white against black, 1.05 / 0.05.
float Contrast(Color a, Color b) {
  const float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

Canvas::Canvas(int width, int height, Color fill) : Canvas(width, height) {
  for (Pixel& p : pixels_) p = Pixel{fill.r, fill.g, fill.b, 1.0f};
}

// Lays the colour over what is there. Half coverage of white on an empty pixel gives colour and
// alpha 0.5, and a second such layer gives 0.75. Pixels off the canvas are dropped, so callers may
// draw across its borders.
void Canvas::Blend(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0f) return;
  coverage = std::min(coverage, 1.0f);
  Pixel& p = pixels_[Index(x, y)];
  const float keep = 1.0f - coverage;
  p.r = c.r * coverage + p.r * keep;
  p.g = c.g * coverage + p.g * keep;
  p.b = c.b * coverage + p.b * keep;
  p.a = coverage + p.a * keep;
}

void Canvas::Draw(const Canvas& src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) {
      const Pixel& s = src.at(x, y);
      const int tx = x + dx, ty = y + dy;
      if (s.a <= 0.0f || tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
      Pixel& p = pixels_[Index(tx, ty)];
      // The source colour already contains its alpha, so it is scaled by opacity alone below;
      // multiplying by s.a again would darken soft edges.
      const float a = s.a * opacity, keep = 1.0f - a;
      p.r = s.r * opacity + p.r * keep;
      p.g = s.g * opacity + p.g * keep;
      p.b = s.b * opacity + p.b * keep;
      p.a = a + p.a * keep;
    }
  }
}

namespace {

// ToLocal and ToCanvas are inverses, which needs a scale other than zero. With a place at (10,
// 10), scale 2 and a quarter turn, local (1, 0) lands on canvas (10, 12) and maps back to (1, 0).
struct Mapper {
  Place at;
  float cosA, sinA;
  explicit Mapper(const Place& p) : at(p), cosA(std::cos(p.angle)), sinA(std::sin(p.angle)) {}
  void ToLocal(float px, float py, float& lx, float& ly) const {
    const float dx = (px - at.x) / at.scale, dy = (py - at.y) / at.scale;
    lx = dx * cosA + dy * sinA;
    ly = -dx * sinA + dy * cosA;
  }
  void ToCanvas(float lx, float ly, float& px, float& py) const {
    px = at.x + at.scale * (lx * cosA - ly * sinA);
    py = at.y + at.scale * (lx * sinA + ly * cosA);
  }
};

}  // namespace

// The box must enclose the shape in local coordinates, because only pixels around its turned and
// scaled corners are visited. It need not allow for grow, which is added here.
void Fill(Canvas& c, const Place& at, const Box& box, const Sdf& shape, const Paint& paint,
          float opacity, float grow) {
  const Mapper m(at);
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  const float corners[4][2] = {{box.x0 - grow, box.y0 - grow},
                               {box.x1 + grow, box.y0 - grow},
                               {box.x0 - grow, box.y1 + grow},
                               {box.x1 + grow, box.y1 + grow}};
  for (const auto& k : corners) {
    float px, py;
    m.ToCanvas(k[0], k[1], px, py);
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  }
  // The spare pixel on each side leaves room for the soft edge. A box wholly off the canvas gives
  // an empty range.
  const int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)) - 1);
  const int x1 = std::min(c.width() - 1, static_cast<int>(std::ceil(maxX)) + 1);
  const int y1 = std::min(c.height() - 1, static_cast<int>(std::ceil(maxY)) + 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      float lx, ly;
      m.ToLocal(static_cast<float>(x), static_cast<float>(y), lx, ly);
      // Grow is in local units and scales with the shape: 1.5 at scale 2 makes 3 pixels. The
      // result is a distance in pixels.
      const float d = (shape(lx, ly) - grow) * at.scale;
      // The edge fades over one pixel: distance 0 gives half coverage, -0.5 or less full, 0.5 or
      // more none.
      const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (cover > 0.0f) c.Blend(x, y, paint(lx, ly), cover * opacity);
    }
  }
}

void Fill(Canvas& c, const Place& at, const Box& box, const Sdf& shape, Color color, float opacity,
          float grow) {
  Fill(c, at, box, shape, Solid(color), opacity, grow);
}

// The outline is a whole enlarged silhouette, so it has to go first or it would hide the paint.
// Its width lies outside the shape's edge.
void FillOutlined(Canvas& c, const Place& at, const Box& box, const Sdf& shape, const Paint& paint,
                  Color outline, float width) {
  Fill(c, at, box, shape, outline, 1.0f, width);
  Fill(c, at, box, shape, paint);
}

Sdf Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf Ellipse(float cx, float cy, float rx, float ry, float angle) {
  const float ca = std::cos(angle), sa = std::sin(angle);
  return [=](float x, float y) {
    const float dx = x - cx, dy = y - cy;
    const float u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
    // Scaled-circle distance, corrected by the gradient length: good enough
    // for the gentle ellipses drawn here.
    const float k0 = std::hypot(u / rx, v / ry);
    // With equal radii r, k0 is d / r and k1 is d / r², so the result is exactly d - r.
    const float k1 = std::hypot(u / (rx * rx), v / (ry * ry));
    // At the centre both lengths reach zero and the quotient would be 0 / 0.
    if (k1 < 1e-6f) return -std::min(rx, ry);
    return k0 * (k0 - 1.0f) / k1;
  };
}

Sdf Capsule(float ax, float ay, float bx, float by, float r) {
  return [=](float x, float y) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // Finds the nearest point on the segment, held between its ends; two equal ends make a circle.
    const float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - r;
  };
}

Sdf RoundRect(float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  // Half sizes of the inner box, which the radius then rounds outwards. For (0, 0, 20, 10) with
  // radius 2 they are 8 and 3, and the point (20, 5) gives 2 + 0 - 2 = 0, on the edge. The radius
  // must not exceed half the shorter side.
  const float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
  return [=](float x, float y) {
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Sdf Union(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

// Blends only where the distances differ by less than k, which must be positive; elsewhere it
// equals Union. Where both are 1 and k is 2, the result is 1 - 2 / 4 = 0.5, which fills the
// crease.
Sdf SmoothUnion(Sdf a, Sdf b, float k) {
  return [=](float x, float y) {
    const float da = a(x, y), db = b(x, y);
    const float h = std::clamp(0.5f + 0.5f * (db - da) / k, 0.0f, 1.0f);
    return db + (da - db) * h - k * h * (1.0f - h);
  };
}

Sdf Intersect(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

// Negating b swaps its inside and outside, so the maximum is negative only inside a and outside b.
Sdf Subtract(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

// Takes x, y pairs and closes the outline from the last point to the first. An empty list leaves
// the distance at 1e9, so nothing is drawn.
Sdf Polygon(std::vector<float> xy) {
  return [v = std::move(xy)](float x, float y) {
    const std::size_t n = v.size() / 2;
    float best = 1e9f;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
      const float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      const float len2 = ex * ex + ey * ey;
      const float t = len2 > 0.0f ? std::clamp((wx * ex + wy * ey) / len2, 0.0f, 1.0f) : 0.0f;
      best = std::min(best, std::hypot(wx - ex * t, wy - ey * t));
      // Counts edges crossed to the right of the point; an odd number means inside. The first test
      // also rules out level edges, so ey is not zero in the division.
      if ((yi > y) != (yj > y) && x < xi + (y - yi) * ex / ey) inside = !inside;
    }
    return inside ? -best : best;
  };
}

Paint Solid(Color c) {
  return [=](float, float) { return c; };
}

Paint Shaded(float cx, float cy, float r, Color base, Color light, Color shade) {
  return [=](float x, float y) {
    const float hx = cx - 0.35f * r, hy = cy - 0.4f * r;
    const float toLight = std::hypot(x - hx, y - hy) / (1.3f * r);
    const float rim = std::clamp(std::hypot(x - cx, y - cy) / r, 0.0f, 1.0f);
    Color c = Mix(light, base, std::clamp(toLight * 1.6f, 0.0f, 1.0f));
    // Shade needs both a place beyond 0.55 of the radius and one towards the lower right; the
    // upper left rim gets none.
    const float dark = std::clamp((rim - 0.55f) / 0.45f, 0.0f, 1.0f) *
                       std::clamp(((x - cx) + (y - cy)) / r + 0.6f, 0.0f, 1.0f);
    return Mix(c, shade, dark * 0.9f);
  };
}

Paint VerticalGradient(float y0, float y1, Color top, Color bottom) {
  return [=](float, float y) {
    return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f));
  };
}

void FillRect(Canvas& c, int x0, int y0, int x1, int y1, Color color, float opacity) {
  for (int y = std::max(0, y0); y < std::min(c.height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(c.width(), x1); ++x) c.Blend(x, y, color, opacity);
}

void VerticalGradientRect(Canvas& c, int x0, int y0, int x1, int y1, Color top, Color bottom) {
  for (int y = std::max(0, y0); y < std::min(c.height(), y1); ++y) {
    // Dividing by the height less one gives the last row exactly the bottom colour; a single row
    // takes the top one. Measuring from the unclipped y0 keeps the gradient in place when the
    // canvas cuts it.
    const float t = y1 - y0 > 1 ? static_cast<float>(y - y0) / static_cast<float>(y1 - y0 - 1) : 0;
    const Color row = Mix(top, bottom, t);
    for (int x = std::max(0, x0); x < std::min(c.width(), x1); ++x) c.Blend(x, y, row, 1.0f);
  }
}

namespace {

std::uint8_t ToByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Edge pixels of keyed sprites are finished against a mid grass green, the
// colour they are usually seen on, so their rims look smooth in the field.
constexpr Color kMatte = Rgb(48, 190, 96);

}  // namespace

bool SavePng(const Canvas& c, const std::string& path, PngKind kind) {
  const bool alpha = kind == PngKind::kAlpha;
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormat(0, c.width(), c.height(), alpha ? 32 : 24,
                                     alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
  if (s == nullptr) return false;
  auto* base = static_cast<std::uint8_t*>(s->pixels);
  for (int y = 0; y < c.height(); ++y) {
    // Rows are stepped by pitch, as SDL may pad them beyond the pixels' own bytes.
    std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < c.width(); ++x) {
      const Pixel& p = c.at(x, y);
      if (alpha) {
        // PNG stores colour not multiplied by alpha, so it is divided out; a fully clear pixel
        // avoids the division by zero.
        const float inv = p.a > 0.0f ? 1.0f / p.a : 0.0f;
        std::uint8_t* o = row + 4 * x;
        o[0] = ToByte(p.r * inv), o[1] = ToByte(p.g * inv), o[2] = ToByte(p.b * inv);
        o[3] = ToByte(p.a);
        continue;
      }
      std::uint8_t* o = row + 3 * x;
      // A keyed picture has no partial transparency: below half alpha a pixel becomes the key
      // colour, and from half up it is made opaque over the matte.
      if (kind == PngKind::kKeyed && p.a < 0.5f) {
        o[0] = kKeyR, o[1] = kKeyG, o[2] = kKeyB;
        continue;
      }
      const Color under = kind == PngKind::kKeyed ? kMatte : Color{};
      const float keep = 1.0f - std::min(p.a, 1.0f);
      o[0] = ToByte(p.r + under.r * keep);
      o[1] = ToByte(p.g + under.g * keep);
      o[2] = ToByte(p.b + under.b * keep);
      if (o[0] == kKeyR && o[1] == kKeyG && o[2] == kKeyB) o[1] = 254;  // never the key
    }
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace assetgen
