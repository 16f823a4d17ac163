// Everything a round of play works on: the cannon, the potato, tomato and
// popup slots, the round counters and the play field.
#pragma once

#include <cstdint>

namespace hb {

inline constexpr int kSlotCount = 256;

// What lastHitKind says. A hit leaves Upper or Lower; the round end lowers it
// by 2, which turns it into the matching "round over" value, and from then on
// every tomato shows the splat of that last hit. A round without a hit ends
// on -2, which shows nothing special.
enum HitKind : std::int32_t {
  hitKindNone = 0,
  hitKindOverUpper = 2,
  hitKindOverLower = 3,
  hitKindUpper = 4,
  hitKindLower = 5,
};
inline constexpr std::int32_t kHitKindRoundOverShift = 2;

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

// Every potato shows the potato picture, so a shot keeps no picture of its
// own.
struct Shot : Body {
  Shot() : Body{12.5f, 0.0f, 0.0f, 0.0f, 16.0f} {}
  bool flying = false;
  bool spent = false;
};

// The cells of the tomato picture strip: three frames of the fall, then the
// splats of an upper and a lower hit.
inline constexpr std::int32_t kTomatoCellCount = 5;
inline constexpr std::int32_t kTomatoCellUpperSplat = 3;
inline constexpr std::int32_t kTomatoCellLowerSplat = 4;

struct Tomato : Body {
  Tomato() : Body{0.0f, 3.0f, 520.0f, 0.0f, 32.0f} {}
  // Which cell of the tomato strip the slot shows. The state keeps the cell,
  // not the picture's handle, so that a run is the same whatever pictures
  // loaded.
  std::int32_t image = 0;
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
  std::int32_t lastHitKind = 0;  // a HitKind
};

// How far the rules have carried the slots (round/idle_slots.h): a way of
// computing the state, not part of it. Slots [0, stepped) are stepped every
// frame; every slot from `stepped` on is idle (a potato neither flying nor
// spent; a tomato neither falling nor splatted, whose popup is inactive with
// vy 0) and stands `behind` frames behind, to be caught up when it is read.
// The checksum leaves these out: it is taken of a settled state, where
// every slot is stepped and nothing is behind.
struct SlotWindow {
  std::int32_t stepped = kSlotCount;
  std::int32_t behind = 0;
};

struct IdleSlots {
  bool plain = false;  // every slot stepped every frame: the rule as written
  SlotWindow shots;
  SlotWindow tomatoes;  // with the popups of the same index
  // The vy of the idle tomatoes, which the animation clock adds every frame:
  // their sum and the last one's, when every one is a whole number from 0
  // to 2^20 (`counted`).
  bool counted = false;
  std::int32_t idleVySum = 0;
  std::int32_t lastIdleVy = 0;
  // When counted: from this slot on, every idle tomato's vy has the bits of
  // the last one's.
  std::int32_t sameVyFrom = kSlotCount;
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
  IdleSlots idle;
};

}  // namespace hb
