// A potato against a tomato: the two hit zones, and everything a hit means
// (points, combo, the splat, the popup and the hit sound).
#pragma once

#include "game/round_state.h"
#include "game/services.h"

namespace hb {

// Which zone of a tomato a potato struck. The values are what lastHitKind
// keeps after the hit.
enum class HitZone : std::int32_t {
  None = hitKindNone,
  Upper = hitKindUpper,
  Lower = hitKindLower
};

// The zone the potato's point lies in (the upper zone wins), in 32-bit float
// arithmetic; a point exactly on a zone's edge is in it.
HitZone FindHitZone(const Tomato& tomato, const Shot& shot);

// Scores a hit of shot `shotIndex` on tomato `tomatoIndex` in `zone` (Upper or
// Lower): points, score, combo, the splat, the potato spent, the popup.
void ApplyHit(PlayState& play, int tomatoIndex, int shotIndex, HitZone zone);

// The popup's rising speed for a hit worth `points` that made the chain k.
float PopupRiseSpeed(std::int32_t points, std::int32_t k);

// Tests one pair and, on a hit, scores it and plays the hit sound of the
// chosen set `seSet`.
void TestHit(PlayState& play, std::int32_t seSet, int tomatoIndex, int shotIndex, Services& io);

}  // namespace hb
