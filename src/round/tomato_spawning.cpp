#include "round/tomato_spawning.h"

#include "game/arithmetic.h"
#include "round/round_timing.h"

namespace hb {

bool TrySpawnTomato(Tomato& tomato, RoundState& round, Random& random) {
  if (round.roundFrame > kLastSpawnFrame) return false;
  const std::int32_t due =
      WrapToInt32(static_cast<std::int64_t>(round.spawnCount) * kSpawnPeriod + round.spawnJitter);
  if (round.roundFrame < due) return false;
  if (tomato.falling || tomato.splatted) return false;
  tomato.points = 10;
  tomato.falling = true;
  tomato.vx = 0.0f;
  tomato.x = static_cast<float>(460 + RandomUpTo(random, 100));
  tomato.vy = static_cast<float>(3 + RandomUpTo(random, 2));
  tomato.y = -tomato.size;  // just above the top edge
  tomato.image = 0;         // the first cell of the fall
  round.spawnJitter = 40 - RandomUpTo(random, 80);
  round.spawnCount = WrappingAdd(round.spawnCount, 1);
  return true;
}

}  // namespace hb
