/*
 * Decides when the next tomato starts and sets up the slot it starts in. TomatoDue works from the
 * number already started, so one tomato's jitter never shifts the timetable of later ones.
 */
#include "round/tomato_spawning.h"

#include "game/arithmetic.h"
#include "round/round_timing.h"

namespace hb {

std::int32_t DrawSpawnJitter(Random& random) {
  return kSpawnJitterMax - RandomUpTo(random, 2 * kSpawnJitterMax);
}

bool TomatoDue(const RoundState& round) {
  if (round.roundFrame > kLastSpawnFrame) return false;
  // With 3 tomatoes started and a jitter of -12 the next is due at update 3 x 70 - 12 = 198.
  const std::int32_t due =
      WrapToInt32(static_cast<std::int64_t>(round.spawnCount) * kSpawnPeriod + round.spawnJitter);
  return round.roundFrame >= due;
}

bool TrySpawnTomato(Tomato& tomato, RoundState& round, Random& random) {
  if (!TomatoDue(round)) return false;
  // A splat still on the field holds its slot too.
  if (tomato.falling || tomato.splatted) return false;
  tomato.points = kTomatoStartPoints;
  tomato.falling = true;
  tomato.vx = 0.0f;
  // The order of the draws (column, speed, jitter) decides which random number each gets; changing
  // it changes every round played from the same numbers.
  tomato.x = static_cast<float>(kSpawnColumnLeft + RandomUpTo(random, kSpawnColumnSpan));
  tomato.vy = static_cast<float>(kFallSpeedMin + RandomUpTo(random, kFallSpeedSpan));
  tomato.y = -tomato.size;  // just above the top edge
  tomato.image = 0;         // the first cell of the fall
  round.spawnJitter = DrawSpawnJitter(random);
  round.spawnCount = WrappingAdd(round.spawnCount, 1);
  return true;
}

}  // namespace hb
