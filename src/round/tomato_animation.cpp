#include "round/tomato_animation.h"

#include "round/idle_slots.h"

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
  if (!play.idle.plain) NarrowTomatoes(play);
  // The clock and the splat are kept out of the slots while they are walked.
  float clock = play.tomatoFrameClock;
  const std::int32_t splat = SplatCell(play);
  const int stepped = play.idle.tomatoes.stepped;
  for (int i = 0; i < stepped; ++i) Step(clock, splat, play.tomatoes[i]);
  // The idle slots show no frame of their own: they only add their vy, in
  // one go where that is exact (round/idle_slots.h), one by one up to the
  // wrap where it is not, and show the splat.
  if (stepped < kSlotCount) {
    const IdleSlots& idle = play.idle;
    std::int32_t added = 0;  // the vy walked, when they are counted
    if (!AddIdleVy(idle, added, clock)) {
      for (int i = stepped; i < kSlotCount; ++i) {
        if (idle.counted && i >= idle.sameVyFrom) {
          i += AddSameVy(idle, i, added, clock);
          if (i == kSlotCount) break;
        }
        if (clock > kTomatoClockWrap) {
          clock = 0.0f;
          if (AddIdleVy(idle, added, clock)) break;
        }
        const float vy = play.tomatoes[i].vy;
        clock += vy;
        if (idle.counted) added += static_cast<std::int32_t>(vy);
      }
    }
    if (splat >= 0) {
      for (int i = stepped; i < kSlotCount; ++i) play.tomatoes[i].image = splat;
    }
  }
  play.tomatoFrameClock = clock;
}

}  // namespace hb
