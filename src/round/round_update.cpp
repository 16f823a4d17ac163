#include "round/round_update.h"

#include <array>

#include "game/arithmetic.h"
#include "input/input.h"
#include "round/cannon.h"
#include "round/hit_detection.h"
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
    if (popup.age > kPopupLife) popup.active = false;
  }
}

void TestAllHits(PlayState& play, std::int32_t seSet, Services& io) {
  // A hit only ever lands a potato, so the potatoes in flight now are the
  // only ones to try; each is asked again before it is tried.
  std::array<std::int32_t, kSlotCount> inFlight;
  int flyingCount = 0;
  for (int j = 0; j < kSlotCount; ++j) {
    if (play.shots[j].flying) inFlight[flyingCount++] = j;
  }
  if (flyingCount == 0) return;
  for (int i = 0; i < kSlotCount; ++i) {
    // Read once: a second potato on the same tomato in this update scores
    // again on the value the first hit left.
    if (!play.tomatoes[i].falling) continue;
    for (int n = 0; n < flyingCount; ++n) {
      const int j = inFlight[n];
      if (play.shots[j].flying) TestHit(play, seSet, i, j, io);
    }
  }
}

void FireShot(PlayState& play, Services& io) {
  for (Shot& shot : play.shots) {
    if (shot.flying || shot.spent) continue;
    shot.x = play.cannon.x;
    shot.y = play.cannon.y;
    shot.flying = true;
    PlayGameSound(io, sndFire, PlayMode::Back);
    play.round.shotCount = WrappingAdd(play.round.shotCount, 1);
    return;
  }
}

void SpawnTomato(PlayState& play, Random& random) {
  // Whether one is due does not depend on the slot: most updates end here.
  if (!TomatoDue(play.round)) return;
  for (Tomato& tomato : play.tomatoes) {
    if (TrySpawnTomato(tomato, play.round, random)) return;
  }
}

void UpdateRound(Simulation& sim, Services& io) {
  PlayState& play = sim.play;
  CheckRoundEnd(sim, io);
  MoveCannon(play, sim.input, io);
  MoveShots(play);
  MoveTomatoesAndPopups(play);
  TestAllHits(play, sim.settings.seSet, io);
  if (IsPressed(sim.input, GameButton::A)) FireShot(play, io);
  SpawnTomato(play, sim.rng);
  RoundState& round = play.round;
  if (round.combo >= round.maxCombo) round.maxCombo = round.combo;
}

}  // namespace hb
