// Every round begins from the same start: the cannon in the middle of its
// rail, no potato, tomato or popup in play, the counters at zero and a fresh
// jitter for the first tomato.
#include "round/play_scene.h"
#include "round/tomato_spawning.h"

namespace hb {

void ResetRound(PlayState& play, Random& random) {
  // Every slot back to its start values; the tomatoes keep the cell they
  // show.
  for (Shot& shot : play.shots) shot = Shot{};
  for (int i = 0; i < kSlotCount; ++i) {
    const std::int32_t image = play.tomatoes[i].image;
    play.tomatoes[i] = Tomato{};
    play.tomatoes[i].image = image;
    play.popups[i] = ScorePopup{};
  }
  play.cannon = Cannon{};
  // Nothing is behind: every window opens, to narrow at the next update.
  play.idle.shots = SlotWindow{};
  play.idle.tomatoes = SlotWindow{};

  RoundState& round = play.round;
  round.hitCount = 0;
  round.shotCount = 0;
  round.spawnCount = 0;
  round.spawnJitter = DrawSpawnJitter(random);
  round.score = 0;
  round.roundFrame = 0;
  round.combo = 0;
  round.maxCombo = 0;
  round.lastHitKind = 0;
  // paused and hitRate carry over: a pause switched on in the last frame of a
  // round holds into the next one, and the results keep the old rate.
}

}  // namespace hb
