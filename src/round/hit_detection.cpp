/*
 * Applies a shot's hit on a tomato to the round and plays its sound. ScoreHit lets ApplyHit change
 * the state first; a sound set it does not know leaves the hit silent but still scored.
 */
#include "round/hit_detection.h"

#include <algorithm>
#include <optional>

#include "game/arithmetic.h"

namespace hb {
namespace {

// The hit sound of the chosen set; none for a set the game does not know.
std::optional<SoundId> HitSound(std::int32_t seSet, HitZone zone) {
  const bool upper = zone == HitZone::Upper;
  switch (seSet) {
    case 0:
      return upper ? sndJingle4 : sndJingle3;
    case 1:
      return upper ? sndSplash : sndDon;
    case 2:
      return upper ? sndJingle2 : sndJingle1;
    default:
      return std::nullopt;
  }
}

}  // namespace

float PopupRiseSpeed(std::int32_t points, std::int32_t k) {
  // Negative speeds rise. 10 points at a combo of 5 give -1.2 - 0.05 * (2 + 5) = -1.55; the
  // combo's share stops growing at 30.
  return static_cast<float>(-1.2 - 0.05 * (points / 5.0 + std::min(k, 30)));
}

void ApplyHit(PlayState& play, int tomatoIndex, int shotIndex, HitZone zone) {
  Tomato& tomato = play.tomatoes[tomatoIndex];
  Shot& shot = play.shots[shotIndex];
  RoundState& round = play.round;
  const bool upper = zone == HitZone::Upper;
  const std::int32_t k = WrappingAdd(round.combo, 1);
  // With a combo of 10 the bonus is 2: a tomato worth 5 becomes 5 * 3 + 4 = 19 on an upper hit and
  // 7 on a lower one.
  const std::int64_t bonus = k / 5;
  // Repeated hits triple the value; it wraps round rather than overflows.
  tomato.points = upper ? WrapToInt32(static_cast<std::int64_t>(tomato.points) * 3 + 2 * bonus)
                        : WrapToInt32(tomato.points + bonus);
  round.hitCount = WrappingAdd(round.hitCount, 1);
  // Adds the value just raised, which the tomato keeps for its next hit.
  round.score = WrappingAdd(round.score, tomato.points);

  tomato.falling = false;
  tomato.splatted = true;
  shot.flying = false;
  shot.spent = true;
  tomato.vx = shot.vx;
  tomato.vy = 0.0f;
  tomato.image = upper ? kTomatoCellUpperSplat : kTomatoCellLowerSplat;
  round.combo = k;
  round.lastHitKind = static_cast<std::int32_t>(zone);

  // Each tomato has one popup, so another hit on it restarts that popup.
  ScorePopup& popup = play.popups[tomatoIndex];
  popup.comboAtHit = k;
  popup.x = tomato.x;
  popup.y = tomato.y;
  popup.points = tomato.points;
  popup.age = 0;
  popup.active = true;
  popup.vy = PopupRiseSpeed(popup.points, k);
}

void ScoreHit(PlayState& play, std::int32_t seSet, int tomatoIndex, int shotIndex, HitZone zone,
              Services& io) {
  ApplyHit(play, tomatoIndex, shotIndex, zone);
  if (const auto sound = HitSound(seSet, zone)) PlayGameSound(io, *sound, PlayMode::Back);
}

}  // namespace hb
