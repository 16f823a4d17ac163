#include "round/round_update.h"

#include <array>

#include "game/arithmetic.h"
#include "input/input.h"
#include "round/cannon.h"
#include "round/hit_detection.h"
#include "round/idle_slots.h"
#include "round/round_end.h"
#include "round/tomato_spawning.h"

namespace hb {

bool StepShot(Shot& shot, float right) {
  shot.y += shot.vy;
  shot.x += shot.vx;
  if (shot.x > right + shot.size) {
    const bool missed = shot.flying;
    shot.flying = false;
    shot.spent = false;
    return missed;
  }
  return false;
}

void StepTomato(Tomato& tomato, float right, float bottom) {
  tomato.x += tomato.vx;
  tomato.y += tomato.vy;
  if (tomato.y > bottom + tomato.size) tomato.falling = false;
  if (tomato.x > right + tomato.size) tomato.splatted = false;
}

void StepPopup(ScorePopup& popup) {
  popup.x += popup.vx;
  popup.y += popup.vy;
  popup.vy = popup.vy < 0.0f ? static_cast<float>(static_cast<double>(popup.vy) + 0.1) : 0.0f;
  popup.age = WrappingAdd(popup.age, 1);
  if (popup.age > kPopupLife) popup.active = false;
}

void MoveShots(PlayState& play) {
  if (!play.idle.plain) NarrowShots(play);
  const auto right = static_cast<float>(play.playField.width);
  const int stepped = play.idle.shots.stepped;
  for (int j = 0; j < stepped; ++j) {
    if (StepShot(play.shots[j], right)) play.round.combo = 0;
  }
  LagIdleShots(play);
}

void MoveTomatoesAndPopups(PlayState& play) {
  if (!play.idle.plain) NarrowTomatoes(play);
  const auto right = static_cast<float>(play.playField.width);
  const auto bottom = static_cast<float>(play.playField.height);
  const int stepped = play.idle.tomatoes.stepped;
  for (int i = 0; i < stepped; ++i) {
    StepTomato(play.tomatoes[i], right, bottom);
    StepPopup(play.popups[i]);
  }
  LagIdleTomatoes(play);
}

void TestAllHits(PlayState& play, std::int32_t seSet, Services& io) {
  // A hit only ever lands a potato, so the potatoes in flight now are the
  // only ones to try; each is asked again before it is tried. Every slot in
  // use is below its window's end.
  std::array<std::int32_t, kSlotCount> inFlight;
  int flyingCount = 0;
  for (int j = 0; j < play.idle.shots.stepped; ++j) {
    if (play.shots[j].flying) inFlight[flyingCount++] = j;
  }
  if (flyingCount == 0) return;
  for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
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
  // The lowest free slot: one in the window, or else the first idle one.
  int j = 0;
  while (j < play.idle.shots.stepped && (play.shots[j].flying || play.shots[j].spent)) ++j;
  if (j == kSlotCount) return;
  if (j == play.idle.shots.stepped) ReachShot(play, j);
  Shot& shot = play.shots[j];
  shot.x = play.cannon.x;
  shot.y = play.cannon.y;
  shot.flying = true;
  PlayGameSound(io, sndFire, PlayMode::Back);
  play.round.shotCount = WrappingAdd(play.round.shotCount, 1);
}

void SpawnTomato(PlayState& play, Random& random) {
  // Whether one is due does not depend on the slot: most updates end here.
  if (!TomatoDue(play.round)) return;
  const int stepped = play.idle.tomatoes.stepped;
  for (int i = 0; i < stepped; ++i) {
    if (TrySpawnTomato(play.tomatoes[i], play.round, random)) return;
  }
  // Every slot of the window is in use: the first idle one takes it.
  if (stepped == kSlotCount) return;
  ReachTomato(play, stepped);
  TrySpawnTomato(play.tomatoes[stepped], play.round, random);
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
