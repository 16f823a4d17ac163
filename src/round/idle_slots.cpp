#include "round/idle_slots.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "game/arithmetic.h"
#include "round/round_update.h"
#include "round/tomato_animation.h"

namespace hb {
namespace {

// A finite float as m * 2^e with m odd (or 0, with e as large as can be).
struct Multiple {
  std::int64_t m = 0;
  int e = 0;
};
constexpr int kNoBit = 1 << 20;

Multiple Split(float value) {
  const std::uint32_t bits = FloatBits(value);
  const int biased = static_cast<int>((bits >> 23) & 0xffu);
  std::uint32_t significand = bits & 0x7fffffu;
  int e = -149;
  if (biased != 0) {
    significand |= 0x800000u;
    e = biased - 150;
  }
  if (significand == 0) return {0, kNoBit};
  const int zeros = std::countr_zero(significand);
  const auto m = static_cast<std::int64_t>(significand >> zeros);
  return {(bits >> 31) != 0 ? -m : m, e + zeros};
}

constexpr std::int64_t kExactLimit = std::int64_t{1} << 24;

// The n additions one by one, as the rule makes them.
float AddOneByOne(float x, float step, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) x += step;
  return x;
}

bool Busy(const Shot& shot) { return shot.flying || shot.spent; }
bool Busy(const Tomato& tomato, const ScorePopup& popup) {
  return (tomato.falling | tomato.splatted | popup.active) || popup.vy != 0.0f;
}

// AddRepeatedly for one field of a run of slots, all the same number of
// frames behind: idle slots that have never been used since the round began
// stand alike, so the last answer is kept for the next slot that asks the same.
// The start and the step are kept by their bits; the first are those of
// 0 + 0, whose answer is known without asking.
class Repeated {
 public:
  explicit Repeated(std::int32_t n) : n_(n) {}
  float operator()(float x, float step) {
    const std::uint32_t xBits = FloatBits(x);
    const std::uint32_t stepBits = FloatBits(step);
    if (((xBits ^ xBits_) | (stepBits ^ stepBits_)) != 0) {
      xBits_ = xBits;
      stepBits_ = stepBits;
      result_ = AddRepeatedly(x, step, n_);
    }
    return result_;
  }

 private:
  std::int32_t n_;
  std::uint32_t xBits_ = 0;     // +0
  std::uint32_t stepBits_ = 0;  // +0
  float result_ = 0.0f;         // +0 + +0, any number of times
};

void CatchUpShots(PlayState& play, int from, int to) {
  const std::int32_t n = play.idle.shots.behind;
  if (n == 0) return;
  Repeated xs(n), ys(n);
  for (int j = from; j < to; ++j) {
    Shot& shot = play.shots[j];
    shot.y = ys(shot.y, shot.vy);
    shot.x = xs(shot.x, shot.vx);
  }
}

void CatchUpTomatoes(PlayState& play, int from, int to) {
  const std::int32_t n = play.idle.tomatoes.behind;
  if (n == 0) return;
  Repeated xs(n), ys(n), popupXs(n - 1), popupYs(n - 1);
  for (int i = from; i < to; ++i) {
    Tomato& tomato = play.tomatoes[i];
    tomato.x = xs(tomato.x, tomato.vx);
    tomato.y = ys(tomato.y, tomato.vy);
    // The first step turns an idle popup's vy of 0 or -0 into 0 (and sets
    // the popup inactive again); the rest is a sum of equal steps and a count.
    ScorePopup& popup = play.popups[i];
    if (!popup.active && (FloatBits(popup.vx) | FloatBits(popup.vy) | FloatBits(popup.x) |
                          FloatBits(popup.y)) == 0) {
      // A popup at rest at +0 (every one never used): +0 + +0 is +0, so
      // only its age moves on.
      popup.age = WrapToInt32(static_cast<std::int64_t>(popup.age) + n);
      continue;
    }
    if (popup.active || popup.vy < 0.0f) {
      StepPopup(popup);
    } else {
      // StepPopup of a popup neither showing nor rising, written out.
      popup.x += popup.vx;
      popup.y += popup.vy;
      popup.vy = 0.0f;
      popup.age = WrappingAdd(popup.age, 1);
    }
    popup.x = popupXs(popup.x, popup.vx);
    popup.y = popupYs(popup.y, popup.vy);
    popup.age = WrapToInt32(static_cast<std::int64_t>(popup.age) + (n - 1));
  }
}

// The idle tomatoes' vy, for the animation clock, taken slot by slot from
// the last one down: each must be a whole number from 0 to 2^20.
class IdleVyCount {
 public:
  IdleVyCount() = default;
  // The count of the idle slots from `lowest` on as Into left it, to be
  // taken on downwards: their vy have not changed since (an idle tomato
  // keeps its vy, and a tomato that starts is reached first).
  IdleVyCount(const IdleSlots& idle, int lowest, float lowestVy) {
    if (lowest == kSlotCount) return;
    Take(lowest, lowestVy);  // checks it as a whole number
    if (!counted_ || !idle.counted) {
      counted_ = false;
      return;
    }
    sum_ = idle.idleVySum;
    last_ = idle.lastIdleVy;
    sameFrom_ = idle.sameVyFrom == lowest ? kSlotCount : idle.sameVyFrom;
  }
  void Take(int index, float vy) {
    if (!counted_) return;
    // Most idle tomatoes fall at the speed of the one above them.
    if (FloatBits(vy) != seenBits_ || !any_) {
      constexpr float kLargestCounted = 1048576.0f;  // 2^20
      if (!(vy >= 0.0f && vy <= kLargestCounted)) {
        counted_ = false;
        return;
      }
      const auto whole = static_cast<std::int32_t>(vy);
      if (static_cast<float>(whole) != vy) {  // not a whole number
        counted_ = false;
        return;
      }
      if (!any_) last_ = whole;
      if (any_ && sameFrom_ == kSlotCount) sameFrom_ = index + 1;
      seenBits_ = FloatBits(vy);
      seen_ = whole;
      any_ = true;
    }
    sum_ += seen_;
  }
  // `lowest`: the last slot taken, the lowest idle one.
  void Into(IdleSlots& idle, int lowest) const {
    idle.counted = counted_;
    if (!counted_) return;
    idle.idleVySum = sum_;
    idle.lastIdleVy = last_;
    idle.sameVyFrom = sameFrom_ == kSlotCount ? lowest : sameFrom_;
  }

 private:
  bool counted_ = true;
  bool any_ = false;
  std::uint32_t seenBits_ = 0;
  std::int32_t seen_ = 0;
  std::int32_t sum_ = 0;  // at most 256 * 2^20
  std::int32_t last_ = 0;
  std::int32_t sameFrom_ = kSlotCount;  // none seen to differ yet
};

// The idle tomatoes' vy, for the animation clock.
void CountIdleVy(IdleSlots& idle, const PlayState& play) {
  IdleVyCount count;
  for (int i = kSlotCount - 1; i >= idle.tomatoes.stepped; --i) count.Take(i, play.tomatoes[i].vy);
  count.Into(idle, idle.tomatoes.stepped);
}

// A clock to which whole numbers of either sign of zero add as integers do:
// a whole number within 2^24, but not -0, which -0 + -0 would keep.
bool WholeAndExact(float clock) {
  constexpr float kLimit = 16777216.0f;  // 2^24
  return clock >= -kLimit && clock <= kLimit && std::trunc(clock) == clock &&
         !(clock == 0.0f && std::signbit(clock));
}

}  // namespace

float AddRepeatedlyInGeneral(float x, float step, std::int32_t n) {
  if (n <= 0) return x;
  if (!std::isfinite(x) || !std::isfinite(step)) return AddOneByOne(x, step, n);
  if (step == 0.0f) {
    // x + 0 is x, but -0 + +0 is +0, which then stays.
    return x == 0.0f && !std::signbit(step) ? 0.0f : x;
  }
  // The common case first: halves (2^e = 1/2), below 2^23 in size.
  constexpr float kHalvesLimit = 8388608.0f;  // 2^23
  const float x2 = x * 2.0f;
  const float step2 = step * 2.0f;
  if (x2 > -kHalvesLimit && x2 < kHalvesLimit && step2 > -kHalvesLimit && step2 < kHalvesLimit) {
    const auto xHalves = static_cast<std::int32_t>(x2);
    const auto stepHalves = static_cast<std::int32_t>(step2);
    if (static_cast<float>(xHalves) == x2 && static_cast<float>(stepHalves) == step2) {
      const std::int64_t end = xHalves + static_cast<std::int64_t>(stepHalves) * n;
      if (end >= -kExactLimit && end <= kExactLimit) return static_cast<float>(end) * 0.5f;
    }
  }
  const Multiple d = Split(step);
  Multiple a = Split(x);
  if (a.m == 0) a.e = d.e;
  const int e = a.e < d.e ? a.e : d.e;
  // Both as whole multiples of 2^e: start and each step, below 2^25 (or the
  // first sum is already too large to be exact).
  if (a.e - e > 24 || d.e - e > 24 || e < -126 || e > 103) return AddOneByOne(x, step, n);
  const std::int64_t start = a.m * (std::int64_t{1} << (a.e - e));
  const std::int64_t each = d.m * (std::int64_t{1} << (d.e - e));
  if (each > 2 * kExactLimit || each < -2 * kExactLimit) return AddOneByOne(x, step, n);
  const std::int64_t end = start + each * n;
  // The sums run from start to end in a straight line, so these two bound
  // them all.
  if (start > kExactLimit || start < -kExactLimit || end > kExactLimit || end < -kExactLimit) {
    return AddOneByOne(x, step, n);
  }
  const float scale = FloatFromBits(static_cast<std::uint32_t>(e + 127) << 23);
  return static_cast<float>(end) * scale;  // exact: both and the product are floats
}

void SettleRound(PlayState& play) {
  IdleSlots& idle = play.idle;
  CatchUpShots(play, idle.shots.stepped, kSlotCount);
  CatchUpTomatoes(play, idle.tomatoes.stepped, kSlotCount);
  idle.shots = SlotWindow{};
  idle.tomatoes = SlotWindow{};
}

namespace {

// The window's end moved down over the idle slots at its top, when nothing
// is behind.
void ShrinkShots(PlayState& play) {
  SlotWindow& window = play.idle.shots;
  int end = window.stepped;
  while (end > 0 && !Busy(play.shots[end - 1])) --end;
  window = SlotWindow{end, 0};
}

void ShrinkTomatoes(PlayState& play) {
  SlotWindow& window = play.idle.tomatoes;
  int end = window.stepped;
  IdleVyCount count(play.idle, end, end < kSlotCount ? play.tomatoes[end].vy : 0.0f);
  while (end > 0 && !Busy(play.tomatoes[end - 1], play.popups[end - 1])) {
    --end;
    count.Take(end, play.tomatoes[end].vy);
  }
  window = SlotWindow{end, 0};
  count.Into(play.idle, end);
}

}  // namespace

void CatchUpRound(PlayState& play) {
  IdleSlots& idle = play.idle;
  CatchUpShots(play, idle.shots.stepped, kSlotCount);
  CatchUpTomatoes(play, idle.tomatoes.stepped, kSlotCount);
  idle.shots.behind = 0;
  idle.tomatoes.behind = 0;
  if (idle.plain) return;
  ShrinkShots(play);
  ShrinkTomatoes(play);
}

void NarrowShots(PlayState& play) {
  if (play.idle.shots.stepped == kSlotCount) ShrinkShots(play);
}

void NarrowTomatoes(PlayState& play) {
  if (play.idle.tomatoes.stepped == kSlotCount) ShrinkTomatoes(play);
}

void ReachShot(PlayState& play, int index) {
  SlotWindow& window = play.idle.shots;
  if (index < window.stepped) return;
  CatchUpShots(play, window.stepped, index + 1);
  window.stepped = index + 1;
  if (window.stepped == kSlotCount) window.behind = 0;
}

void ReachTomato(PlayState& play, int index) {
  SlotWindow& window = play.idle.tomatoes;
  if (index < window.stepped) return;
  CatchUpTomatoes(play, window.stepped, index + 1);
  window.stepped = index + 1;
  if (window.stepped == kSlotCount) window.behind = 0;
  CountIdleVy(play.idle, play);
}

// Within a round `behind` stays below 10,000; a round held open for ever is
// caught up now and then rather than counted past any limit.
constexpr std::int32_t kMostBehind = 1 << 20;

void LagIdleShots(PlayState& play) {
  SlotWindow& window = play.idle.shots;
  if (window.stepped == kSlotCount) return;
  if (++window.behind < kMostBehind) return;
  CatchUpShots(play, window.stepped, kSlotCount);
  window.behind = 0;
}

void LagIdleTomatoes(PlayState& play) {
  SlotWindow& window = play.idle.tomatoes;
  if (window.stepped == kSlotCount) return;
  if (++window.behind < kMostBehind) return;
  CatchUpTomatoes(play, window.stepped, kSlotCount);
  window.behind = 0;
}

bool AddIdleVy(const IdleSlots& idle, std::int32_t added, float& clock) {
  if (!idle.counted || !WholeAndExact(clock)) return false;
  const auto start = static_cast<std::int64_t>(clock);
  // The wrap is tested before each addition; the last test sees all but the
  // last slot's vy.
  const std::int64_t rest = idle.idleVySum - added;
  if (start + rest - idle.lastIdleVy > static_cast<std::int64_t>(kTomatoClockWrap)) return false;
  clock = static_cast<float>(start + rest);
  return true;
}

int AddSameVy(const IdleSlots& idle, int from, std::int32_t& added, float& clock) {
  if (!idle.counted || from < idle.sameVyFrom || idle.lastIdleVy <= 0 || !WholeAndExact(clock)) {
    return 0;
  }
  const auto start = static_cast<std::int64_t>(clock);
  const std::int64_t each = idle.lastIdleVy;
  const auto wrap = static_cast<std::int64_t>(kTomatoClockWrap);
  if (start > wrap) return 0;
  // The additions before which the clock is not past the wrap: those made
  // at start, start + each, ... up to the wrap.
  const std::int64_t count = std::min<std::int64_t>((wrap - start) / each + 1, kSlotCount - from);
  clock = static_cast<float>(start + count * each);  // exact: below 2^24, as every sum on the way
  added += static_cast<std::int32_t>(count * each);
  return static_cast<int>(count);
}

}  // namespace hb
