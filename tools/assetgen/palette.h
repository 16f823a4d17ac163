// The one palette every picture of the game is painted from: sunny farm
// colours, warm outlines, never the pure green that marks transparency.
#pragma once

#include "canvas.h"

namespace assetgen::pal {

inline constexpr Color kOutline = Rgb(74, 36, 30);  // warm dark brown, all outlines
inline constexpr Color kWhite = Rgb(255, 253, 244);
inline constexpr Color kInk = Rgb(40, 30, 28);
inline constexpr Color kKeyBlue = Rgb(40, 86, 170);  // the names of keys

// Shaded takes the base, light and shade in this order; the shade also outlines splats and draws
// the crease between the falling tomato's lobes.
inline constexpr Color kTomato = Rgb(228, 52, 38);
inline constexpr Color kTomatoLight = Rgb(255, 142, 110);
inline constexpr Color kTomatoShade = Rgb(150, 24, 30);
inline constexpr Color kTomatoJuice = Rgb(238, 70, 46);
inline constexpr Color kSeed = Rgb(250, 214, 96);
inline constexpr Color kBlush = Rgb(255, 120, 130);

// The calyx runs from kLeafLight to kLeaf as y goes from -4 to 3, so y = -0.5 gives an even mix;
// kLeafDark outlines it.
inline constexpr Color kLeaf = Rgb(58, 150, 56);
inline constexpr Color kLeafLight = Rgb(126, 206, 84);
inline constexpr Color kLeafDark = Rgb(30, 96, 44);

inline constexpr Color kPotato = Rgb(214, 166, 96);
inline constexpr Color kPotatoLight = Rgb(246, 214, 150);
inline constexpr Color kPotatoShade = Rgb(150, 102, 52);
inline constexpr Color kPotatoEye = Rgb(120, 80, 40);

inline constexpr Color kWood = Rgb(176, 110, 58);
inline constexpr Color kWoodLight = Rgb(216, 154, 92);
inline constexpr Color kWoodDark = Rgb(118, 68, 36);
// A rail blends light to mid over the first 35% of its width, then mid to dark: for the rail at
// 21, x = 22 gives t = 0.2, about 57% of the way from kSteelLight to kSteel.
inline constexpr Color kSteel = Rgb(150, 160, 176);
inline constexpr Color kSteelLight = Rgb(226, 232, 240);
inline constexpr Color kSteelDark = Rgb(70, 78, 96);
inline constexpr Color kBarrel = Rgb(64, 120, 196);
inline constexpr Color kBarrelLight = Rgb(140, 190, 246);
inline constexpr Color kBarrelShade = Rgb(34, 62, 120);
inline constexpr Color kBrass = Rgb(236, 186, 64);

// GrassTile only starts from this and then replaces every pixel with mixes of its own colours, so
// a change here leaves the lawn as it is.
inline constexpr Color kGrass = Rgb(52, 196, 92);
inline constexpr Color kGrassLight = Rgb(132, 232, 120);
inline constexpr Color kGrassDark = Rgb(30, 140, 70);
inline constexpr Color kSoil = Rgb(150, 96, 60);
inline constexpr Color kSoilDark = Rgb(112, 68, 44);

inline constexpr Color kSkyTop = Rgb(110, 186, 246);
inline constexpr Color kSkyLow = Rgb(214, 240, 252);
// Full white, where kWhite is slightly warm.
inline constexpr Color kCloud = Rgb(255, 255, 255);
inline constexpr Color kSun = Rgb(255, 214, 80);
inline constexpr Color kSunset = Rgb(255, 190, 120);
inline constexpr Color kCream = Rgb(255, 246, 222);
inline constexpr Color kPaper = Rgb(255, 250, 236);
inline constexpr Color kPink = Rgb(255, 214, 206);
inline constexpr Color kFlower = Rgb(255, 236, 90);

}  // namespace assetgen::pal
