// The game's characters and props, drawn in their own coordinates so the
// play sprites, the backgrounds, the how-to page and the icons share them.
#pragma once

#include "canvas.h"

namespace assetgen {

// Tomato poses: the three falling frames, then the two splats.
enum class TomatoPose { kFall0, kFall1, kFall2, kSplatHigh, kSquashLow };

// Local origin = centre of a 64×64 cell. The upper lobe sits over the
// high-scoring zone (6, -4) r 16, the little lower lobe over (6, 24) r 12.
void DrawTomato(Canvas& c, const Place& at, TomatoPose pose);
// Local origin = centre of the 32×24 potato picture; it flies to the right.
void DrawPotato(Canvas& c, const Place& at);
// Local origin = centre of the 64×48 cannon picture; the muzzle is at the right.
void DrawCannon(Canvas& c, const Place& at);
// A puff of smoke and flash in front of a muzzle, local origin at the muzzle.
void DrawMuzzleBlast(Canvas& c, const Place& at);
// Speed lines trailing to the left of a flying object at the local origin.
void DrawSpeedLines(Canvas& c, const Place& at, float length);

// Whole pictures written by the generator.
Canvas TomatoStrip();
Canvas PotatoPicture();
Canvas CannonPicture();
Canvas RailPiece();
Canvas GrassTile();
Canvas TomatoIcon(int size);

}  // namespace assetgen
