/*
 * Paints the 640 by 480 page that explains the controls and the scoring. A fixed table pairs
 * coloured runs of text with a small drawing routine for each rule. The page function lays down
 * background, card and heading, then walks the table from top to bottom, putting a round badge,
 * the rule's icon and its text on each line. Later shapes cover earlier ones, so the order of the
 * calls is the stacking order.
 */
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "backgrounds.h"
#include "palette.h"
#include "sprites.h"
#include "text.h"

namespace assetgen {

namespace {

struct Part {
  const char* text;
  Color color;
};

struct Row {
  std::vector<Part> parts;
  std::function<void(Canvas&, float, float)> icon;  // drawn centred on (x, y)
};

constexpr Color kRed = Rgb(206, 36, 30);

// `dir` flips the triangle: y grows downwards, so 1 puts the base at y = 3 and the tip at y = -5,
// pointing up, and -1 points down.
void Arrow(Canvas& c, float x, float y, float dir) {
  Fill(c, Place{x, y}, Box{-7, -7, 7, 7}, Polygon({-6, 3 * dir, 6, 3 * dir, 0, -5 * dir}),
       pal::kKeyBlue);
}

// The box reaches 24 because the radius of 22 and the outline of 2 must both fit in it; a smaller
// box would cut the ring.
void Badge(Canvas& c, float x, float y) {
  FillOutlined(c, Place{x, y}, Box{-24, -24, 24, 24}, Circle(0, 0, 22), Solid(pal::kCream),
               Rgb(240, 196, 170), 2.0f);
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows{
      {{{"↑↓キー（パッドの上下）", pal::kKeyBlue}, {"：大砲を動かす", pal::kInk}},
       [](Canvas& c, float x, float y) {
         DrawCannon(c, Place{x + 4, y, 0.62f});
         Arrow(c, x - 18, y - 11, 1);
         Arrow(c, x - 18, y + 11, -1);
       }},
      {{{"Zキー（パッドのボタン1）", pal::kKeyBlue}, {"：ジャガイモ発射", pal::kInk}},
       [](Canvas& c, float x, float y) {
         DrawSpeedLines(c, Place{x - 6, y, 0.8f}, 14);
         DrawPotato(c, Place{x + 6, y, 0.9f});
       }},
      {{{"スペース（パッドのスタート）", pal::kKeyBlue}, {"：一時停止", pal::kInk}},
       [](Canvas& c, float x, float y) {
         for (float dx : {-6.0f, 6.0f})
           FillOutlined(c, Place{x + dx, y}, Box{-6, -12, 6, 12},
                        RoundRect(-3.5f, -10, 3.5f, 10, 2), Solid(pal::kKeyBlue), pal::kOutline,
                        1.0f);
       }},
      {{{"トマトの上の方に当てると", pal::kInk}, {"３倍の得点！", kRed}},
       [](Canvas& c, float x, float y) {
         DrawTomato(c, Place{x - 4, y + 3, 0.62f}, TomatoPose::kFall0);
         // A ring 2.5 local pixels thick, about 1.5 on the page at scale 0.62.
         const Sdf ring = Subtract(Circle(6, -4, 17.5f), Circle(6, -4, 15.0f));
         Fill(c, Place{x - 4, y + 3, 0.62f}, Box{-14, -24, 26, 16}, ring, pal::kSun);
       }},
      {{{"連続で当てると", pal::kInk}, {"コンボで得点アップ", kRed}},
       [](Canvas& c, float x, float y) {
         DrawTomato(c, Place{x - 8, y + 2, 0.34f}, TomatoPose::kSplatHigh);
         DrawTomato(c, Place{x + 6, y - 6, 0.34f}, TomatoPose::kSplatHigh);
         DrawTomato(c, Place{x + 2, y + 10, 0.34f}, TomatoPose::kSplatHigh);
       }},
      {{{"外すと", pal::kInk}, {"コンボが途切れる", kRed}},
       [](Canvas& c, float x, float y) {
         DrawPotato(c, Place{x, y, 0.9f});
         for (float s : {-1.0f, 1.0f})
           Fill(c, Place{x, y}, Box{-14, -14, 14, 14}, Capsule(-11, -11 * s, 11, 11 * s, 2.4f),
                kRed, 0.9f);
       }},
      {{{"制限時間は", pal::kInk}, {"120秒", kRed}},
       [](Canvas& c, float x, float y) {
         FillOutlined(c, Place{x, y}, Box{-16, -16, 16, 16}, Circle(0, 0, 14), Solid(pal::kWhite),
                      pal::kOutline, 2.0f);
         Fill(c, Place{x, y}, Box{-16, -16, 16, 16}, Capsule(0, 0, 0, -10, 1.5f), pal::kInk);
         Fill(c, Place{x, y}, Box{-16, -16, 16, 16}, Capsule(0, 0, 7, 3, 1.5f), pal::kInk);
         Fill(c, Place{x, y}, Box{-4, -4, 4, 4}, Circle(0, 0, 2), kRed);
       }},
  };
  return rows;
}

}  // namespace

// Returns false before touching `page` if the font is not found or cannot be opened; otherwise
// replaces the canvas, whatever its size was.
bool HowToPage(Canvas& page) {
  const std::string font = FindGameFont();
  if (font.empty()) {
    std::fprintf(stderr, "assetgen: the IPAGothic font is not installed\n");
    return false;
  }
  TextPen title(font, 44), body(font, 22);
  if (!title.ok() || !body.ok()) {
    std::fprintf(stderr, "assetgen: cannot open %s\n", font.c_str());
    return false;
  }
  page = Canvas(640, 480, pal::kPink);
  for (int y = 0; y < 480; y += 2)  // faint stripes round the card
    FillRect(page, 0, y, 640, y + 1, pal::kWhite, 0.35f);
  FillOutlined(page, Place{}, Box{10, 8, 630, 472}, RoundRect(16, 14, 624, 466, 18),
               Solid(pal::kPaper), pal::kOutline, 2.0f);
  const std::string heading = "あそびかた";
  const int hx = (640 - title.Width(heading)) / 2;
  title.Write(page, hx, 22, heading, kRed, 3, pal::kWhite);
  // 640 - hx is the heading's right edge: a width of 220 gives hx = 210, the tomato at x = 166 and
  // the potato at 470.
  DrawTomato(page, Place{static_cast<float>(hx) - 44, 46, 0.6f, -0.2f}, TomatoPose::kFall1);
  DrawPotato(page, Place{static_cast<float>(640 - hx) + 40, 48, 1.2f, 0.2f});
  FillRect(page, 60, 80, 580, 82, Rgb(240, 196, 170));

  float y = 114;
  for (const Row& row : Rows()) {
    Badge(page, 62, y);
    row.icon(page, 62, y);
    int x = 102;
    for (const Part& part : row.parts)
      x += body.Write(page, x, static_cast<int>(y) - 12, part.text, part.color);
    // Seven rows put the last badge at y = 414; an eighth at 464 would cross the card's bottom
    // edge at 466.
    y += 50;
  }
  return true;
}

}  // namespace assetgen
