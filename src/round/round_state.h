// Everything a round of play works on: the cannon, the potato, tomato and
// popup slots, the round counters and the play field.
#pragma once

#include <cstdint>

namespace hb {

inline constexpr int kSlotCount = 256;

struct PlayField {
  std::int32_t left = 5;
  std::int32_t top = 5;
  std::int32_t width = 630;
  std::int32_t height = 470;
};

struct Body {
  float vx = 0.0f;
  float vy = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float size = 0.0f;
};

struct Cannon : Body {
  Cannon() : Body{0.0f, 0.0f, 64.0f, 235.0f, 32.0f} {}
};

struct Shot : Body {
  Shot() : Body{12.5f, 0.0f, 0.0f, 0.0f, 16.0f} {}
  std::int32_t image = -1;
  bool flying = false;
  bool spent = false;
};

struct Tomato : Body {
  Tomato() : Body{0.0f, 3.0f, 520.0f, 0.0f, 32.0f} {}
  std::int32_t image = -1;
  std::int32_t points = 10;
  bool falling = false;
  bool splatted = false;
};

struct ScorePopup : Body {
  bool active = false;
  std::int32_t points = 0;
  std::int32_t age = 0;
  std::int32_t comboAtHit = 0;
};

struct RoundState {
  std::int32_t roundFrame = 0;
  std::int32_t hitCount = 0;
  std::int32_t shotCount = 0;
  std::int32_t combo = 0;
  std::int32_t maxCombo = 0;
  std::int32_t score = 0;
  std::int32_t hitRate = 0;
  std::int32_t spawnCount = 0;
  std::int32_t spawnJitter = 0;
  bool paused = false;
  std::int32_t lastHitKind = 0;
};

struct PlayState {
  PlayField playField;
  Cannon cannon;
  Shot shots[kSlotCount];
  Tomato tomatoes[kSlotCount];
  ScorePopup popups[kSlotCount];
  RoundState round;
  std::int32_t railSoundCounter = 0;  // move steps over the whole run
  float tomatoFrameClock = 0.0f;      // animates every tomato; never reset
};

}  // namespace hb
