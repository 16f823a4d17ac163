// The picture of the play scene: field, grass, rail, tomatoes (with their
// animation), potatoes, cannon, popups, the border mask and the HUD.
#pragma once

#include "app/game.h"

namespace hb {

// The tomato animation's thresholds on tomatoFrameClock.
inline constexpr float kTomatoFrame1At = 3400.0f;
inline constexpr float kTomatoFrame0AgainAt = 6800.0f;
inline constexpr float kTomatoFrame2At = 10200.0f;
inline constexpr float kTomatoClockWrap = 13600.0f;

// Draws the whole play picture. Outside a pause it also moves the tomato
// animation on, so it changes the tomatoes' pictures and tomatoFrameClock.
void DrawPlayField(Game& game);

// The animation step of one tomato slot: picks the frame from the clock,
// wraps the clock, sets a falling tomato's picture, adds the slot's vy to the
// clock, and once the round is over shows the last hit's splat.
void StepTomatoAnimation(PlayState& play, Tomato& tomato, const Assets& assets);

// The floating points of one hit (and its chain, from 3 on), drawn at the
// popup's position as screen coordinates.
void DrawScorePopup(Media& media, const ScorePopup& popup, int font);

// The dark-blue frame round the play field.
void DrawBorderMask(Media& media, const PlayField& field);

}  // namespace hb
