// The round the benchmarks measure: a busy one in mid-play, or every slot
// in use.
#pragma once

#include "game/simulation.h"

namespace hb::bench {

enum class Load { Busy, EverySlot };

// A round in mid-play: tomatoes falling, splats flying off, potatoes in the
// air and popups rising with their chains; or every slot of every array in
// use, the most the update and the drawing can ever be asked to do.
inline void FillRound(PlayState& play, Load load) {
  RoundState& round = play.round;
  round.roundFrame = 3000;
  round.spawnCount = 43;
  round.spawnJitter = 0;
  round.combo = 12;
  round.maxCombo = 20;
  round.score = 1500;
  round.hitCount = 40;
  round.shotCount = 55;
  const int tomatoes = load == Load::Busy ? 6 : kSlotCount;
  const int splats = load == Load::Busy ? 4 : 0;
  const int shots = load == Load::Busy ? 24 : kSlotCount;
  const int popups = load == Load::Busy ? 10 : kSlotCount;
  for (int i = 0; i < tomatoes; ++i) {
    Tomato& t = play.tomatoes[i];
    t.falling = true;
    t.x = 460.0f + static_cast<float>((i * 37) % 100);
    t.y = static_cast<float>((i * 71) % 400);
    t.vy = 3.0f + static_cast<float>(i % 3);
  }
  for (int i = tomatoes; i < tomatoes + splats; ++i) {
    Tomato& t = play.tomatoes[i];
    t.splatted = true;
    t.x = 500.0f + 10.0f * static_cast<float>(i);
    t.y = 200.0f;
    t.vx = 12.5f;
    t.vy = 0.0f;
  }
  for (int j = 0; j < shots; ++j) {
    Shot& s = play.shots[j];
    s.flying = true;
    // Potatoes spread along the rows the cannon covers, well left of the
    // tomatoes so that they stay in flight while the frames are measured.
    s.x = 64.0f + static_cast<float>((j * 13) % 200);
    s.y = 80.0f + static_cast<float>((j * 29) % 370);
  }
  for (int i = 0; i < popups; ++i) {
    ScorePopup& p = play.popups[i];
    p.active = true;
    p.x = 400.0f + static_cast<float>(i % 200);
    p.y = 100.0f + static_cast<float>(i % 300);
    p.vy = -1.5f;
    p.points = 42;
    p.comboAtHit = 3 + i % 30;
  }
}

}  // namespace hb::bench
