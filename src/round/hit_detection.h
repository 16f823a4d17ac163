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

// Distance test of the potato's point against one zone centre, all in float:
// the zone centre lies at (tomato.x + 6, tomato.y + zoneDy), its radius part
// is tomato.size - zoneShrink. Here so that the tests of every pair, a few
// each frame, are made where they are asked for.
//
// Most potatoes tried are far to the side of the tomato, so the side's share
// is tested first: dy * dy is +0 or more (or NaN, which misses anyway), and a
// rounded sum is never below a part that is a float, so where dx * dx alone
// is beyond r * r the whole sum is too, and the height is not needed.
inline bool InHitZone(const Tomato& t, const Shot& s, float zoneDy, float zoneShrink) {
  const float dx = (t.x + 6.0f) - (s.x + 10.0f);
  const float r = (t.size - zoneShrink) + (s.size - 8.0f);
  if (dx * dx > r * r) return false;
  const float dy = (t.y + zoneDy) - (s.y + 4.0f);
  return dy * dy + dx * dx <= r * r;
}

// The zone the potato's point lies in (the upper zone wins), in 32-bit float
// arithmetic; a point exactly on a zone's edge is in it.
inline HitZone FindHitZone(const Tomato& tomato, const Shot& shot) {
  if (InHitZone(tomato, shot, -4.0f, 16.0f)) return HitZone::Upper;
  if (InHitZone(tomato, shot, 24.0f, 20.0f)) return HitZone::Lower;
  return HitZone::None;
}

// Scores a hit of shot `shotIndex` on tomato `tomatoIndex` in `zone` (Upper or
// Lower): points, score, combo, the splat, the potato spent, the popup.
void ApplyHit(PlayState& play, int tomatoIndex, int shotIndex, HitZone zone);

// The popup's rising speed for a hit worth `points` that made the chain k.
float PopupRiseSpeed(std::int32_t points, std::int32_t k);

// Scores a hit in `zone` (Upper or Lower) and plays the hit sound of the
// chosen set `seSet`.
void ScoreHit(PlayState& play, std::int32_t seSet, int tomatoIndex, int shotIndex, HitZone zone,
              Services& io);

// Tests one pair and, on a hit, scores it and plays the hit sound of the
// chosen set `seSet`.
inline void TestHit(PlayState& play, std::int32_t seSet, int tomatoIndex, int shotIndex,
                    Services& io) {
  const HitZone zone = FindHitZone(play.tomatoes[tomatoIndex], play.shots[shotIndex]);
  if (zone != HitZone::None) ScoreHit(play, seSet, tomatoIndex, shotIndex, zone, io);
}

}  // namespace hb
