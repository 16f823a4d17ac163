#include "round/tomato_animation.h"

namespace hb {
namespace {

// One slot's step on a clock held by the caller; `splat` is the cell every
// tomato shows once the round is over, or -1 while it goes on.
inline void Step(float& clock, std::int32_t splat, Tomato& tomato) {
  std::int32_t cell = 0;
  if (clock >= kTomatoFrame1At) cell = 1;
  if (clock >= kTomatoFrame0AgainAt) cell = 0;
  if (clock >= kTomatoFrame2At) cell = 2;
  if (clock > kTomatoClockWrap) clock = 0.0f;
  if (tomato.falling) tomato.image = cell;
  clock += tomato.vy;
  if (splat >= 0) tomato.image = splat;
}

std::int32_t SplatCell(const PlayState& play) {
  if (play.round.lastHitKind == hitKindOverUpper) return kTomatoCellUpperSplat;
  if (play.round.lastHitKind == hitKindOverLower) return kTomatoCellLowerSplat;
  return -1;
}

}  // namespace

void StepTomatoAnimation(PlayState& play, Tomato& tomato) {
  Step(play.tomatoFrameClock, SplatCell(play), tomato);
}

void AnimateTomatoes(PlayState& play) {
  // The clock and the splat are kept out of the slots while they are walked.
  float clock = play.tomatoFrameClock;
  const std::int32_t splat = SplatCell(play);
  for (Tomato& tomato : play.tomatoes) Step(clock, splat, tomato);
  play.tomatoFrameClock = clock;
}

}  // namespace hb
