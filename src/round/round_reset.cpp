// Every round begins from the same start: the cannon in the middle of its
// rail, no potato, tomato or popup in play, the counters at zero and a fresh
// jitter for the first tomato.
#include "round/play_scene.h"

namespace hb {

void ResetRound(PlayState& play, Random& random) {
  for (Shot& shot : play.shots) {
    shot.flying = false;
    shot.spent = false;
    shot.vx = 12.5f;
    shot.vy = 0.0f;
    shot.x = 0.0f;
    shot.y = 0.0f;
    shot.size = 16.0f;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    Tomato& tomato = play.tomatoes[i];
    tomato.falling = false;
    tomato.splatted = false;
    tomato.points = 10;
    tomato.vx = 0.0f;
    tomato.vy = 3.0f;
    tomato.x = 520.0f;
    tomato.y = 0.0f;
    tomato.size = 32.0f;
    play.popups[i] = ScorePopup{};
  }
  play.cannon = Cannon{};

  RoundState& round = play.round;
  round.hitCount = 0;
  round.shotCount = 0;
  round.spawnCount = 0;
  round.spawnJitter = 40 - RandomUpTo(random, 80);
  round.score = 0;
  round.roundFrame = 0;
  round.combo = 0;
  round.maxCombo = 0;
  round.lastHitKind = 0;
  // paused and hitRate carry over: a pause switched on in the last frame of a
  // round holds into the next one, and the results keep the old rate.
}

void AssignSlotImages(PlayState& play, const Assets& assets) {
  for (Shot& shot : play.shots) shot.image = assets.imgPotato;
  for (Tomato& tomato : play.tomatoes) tomato.image = assets.imgTomato[0];
}

}  // namespace hb
