// The falling tomatoes' animation: one clock, shared by every slot, picks the
// cell each falling tomato shows, and once a round is over every tomato shows
// the splat of its last hit.
#pragma once

#include "game/round_state.h"

namespace hb {

// The animation's thresholds on tomatoFrameClock.
inline constexpr float kTomatoFrame1At = 3400.0f;
inline constexpr float kTomatoFrame0AgainAt = 6800.0f;
inline constexpr float kTomatoFrame2At = 10200.0f;
inline constexpr float kTomatoClockWrap = 13600.0f;

// The animation step of one tomato slot: picks the frame from the clock,
// wraps the clock, sets a falling tomato's cell, adds the slot's vy to the
// clock, and once the round is over shows the last hit's splat.
void StepTomatoAnimation(PlayState& play, Tomato& tomato);

// The step of every slot, in slot order; once a frame of the play scene,
// unless the round is paused.
void AnimateTomatoes(PlayState& play);

}  // namespace hb
