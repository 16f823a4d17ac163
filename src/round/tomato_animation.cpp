#include "round/tomato_animation.h"

namespace hb {

void StepTomatoAnimation(PlayState& play, Tomato& tomato) {
  float& clock = play.tomatoFrameClock;
  std::int32_t cell = 0;
  if (clock >= kTomatoFrame1At) cell = 1;
  if (clock >= kTomatoFrame0AgainAt) cell = 0;
  if (clock >= kTomatoFrame2At) cell = 2;
  if (clock > kTomatoClockWrap) clock = 0.0f;
  if (tomato.falling) tomato.image = cell;
  clock += tomato.vy;
  if (play.round.lastHitKind == hitKindOverUpper) {
    tomato.image = kTomatoCellUpperSplat;
  } else if (play.round.lastHitKind == hitKindOverLower) {
    tomato.image = kTomatoCellLowerSplat;
  }
}

void AnimateTomatoes(PlayState& play) {
  for (Tomato& tomato : play.tomatoes) StepTomatoAnimation(play, tomato);
}

}  // namespace hb
