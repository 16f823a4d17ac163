#include "round/round_update.h"

#include "round/cannon.h"
#include "round/hit_detection.h"
#include "round/round_arithmetic.h"
#include "round/round_end.h"
#include "round/tomato_spawning.h"

namespace hb {

void MoveShots(PlayState& play) {
  const auto right = static_cast<float>(play.playField.width);
  for (Shot& shot : play.shots) {
    shot.y += shot.vy;
    shot.x += shot.vx;
    if (shot.x > right + shot.size) {
      if (shot.flying) play.round.combo = 0;
      shot.flying = false;
      shot.spent = false;
    }
  }
}

void MoveTomatoesAndPopups(PlayState& play) {
  const auto right = static_cast<float>(play.playField.width);
  const auto bottom = static_cast<float>(play.playField.height);
  for (int i = 0; i < kSlotCount; ++i) {
    Tomato& tomato = play.tomatoes[i];
    tomato.x += tomato.vx;
    tomato.y += tomato.vy;
    if (tomato.y > bottom + tomato.size) tomato.falling = false;
    if (tomato.x > right + tomato.size) tomato.splatted = false;

    ScorePopup& popup = play.popups[i];
    popup.x += popup.vx;
    popup.y += popup.vy;
    popup.vy = popup.vy < 0.0f ? static_cast<float>(static_cast<double>(popup.vy) + 0.1) : 0.0f;
    popup.age = WrappingAdd(popup.age, 1);
    if (popup.age > 90) popup.active = false;
  }
}

void TestAllHits(Game& game) {
  PlayState& play = game.play;
  for (int i = 0; i < kSlotCount; ++i) {
    // Read once: a second potato on the same tomato in this update scores
    // again on the value the first hit left.
    if (!play.tomatoes[i].falling) continue;
    for (int j = 0; j < kSlotCount; ++j) {
      if (play.shots[j].flying) TestHit(game, i, j);
    }
  }
}

void FireShot(Game& game) {
  PlayState& play = game.play;
  for (Shot& shot : play.shots) {
    if (shot.flying || shot.spent) continue;
    shot.x = play.cannon.x;
    shot.y = play.cannon.y;
    shot.flying = true;
    PlayGameSound(game, sndFire, PlayMode::Back);
    play.round.shotCount = WrappingAdd(play.round.shotCount, 1);
    return;
  }
}

void SpawnTomato(Game& game) {
  for (Tomato& tomato : game.play.tomatoes) {
    if (TrySpawnTomato(tomato, game.play.round, game.rng, game.assets)) return;
  }
}

void UpdateRound(Game& game) {
  CheckRoundEnd(game);
  MoveCannon(game);
  MoveShots(game.play);
  MoveTomatoesAndPopups(game.play);
  TestAllHits(game);
  if (IsPressed(game.input, GameButton::A)) FireShot(game);
  SpawnTomato(game);
  RoundState& round = game.play.round;
  if (round.combo >= round.maxCombo) round.maxCombo = round.combo;
}

}  // namespace hb
