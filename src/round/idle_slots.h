// The idle slots of a round, stepped only when they are read.
//
// Most of the 256 potato, tomato and popup slots are idle in any frame, and
// the rule still moves them: an idle potato flies on by its vx, an idle
// tomato by its vx and vy, an idle popup ages. Stepping them all costs most
// of a frame. So each kind of slot has a window (`SlotWindow`, in the play
// state): the slots below its end are stepped every frame by the rule as
// written (`StepShot`, `StepTomato`, `StepPopup`), and the idle slots above
// it are left where they stood `behind` frames ago. Whatever reads them
// catches them up first:
//
//  - a rule that needs a slot above the window (firing, a tomato's start)
//    moves the window's end over it (`ReachShot`, `ReachTomato`);
//  - whatever reads the whole state (the tests' comparisons, anything
//    written outside the rules) settles it first (`SettleRound`): every slot
//    caught up and every window open again, so that a write from outside is
//    stepped like any other; the next update narrows the window to the
//    slots in use;
//  - the run's checksum, which only reads, catches every slot up and
//    narrows the windows there and then (`CatchUpRound`), from their ends
//    down: the idle slots above an end keep their count of the clock's vy.
//
// Drawing reads only the slots in use, which are always in the window. The
// window only grows between two settlings or catchings up, so every slot in
// use stays in it.
//
// Catching up is exact, bit for bit (`AddRepeatedly`): a float position that
// gains the same step n times is in general not x + n * step, but it is when
// x and the step are whole multiples of one power of two 2^e and every sum
// on the way is at most 2^24 * 2^e in size. Then every sum is a float, each
// addition is exact, and the result is the exact one, which integers give.
// Positions here are multiples of 1/2 (potatoes move by 12.5) and stay far
// below 2^23 within a round; anything else is stepped one addition at a
// time, as the rule does.
//
// The tomato animation clock adds every slot's vy each frame, in slot order,
// wrapping once past 13600 before an addition. The idle tomatoes' vy do not
// change, and they are whole numbers (a fall speed, 3 or 0); with a clock
// that is a whole number, their sum is exact in any order, and if no
// addition reaches the wrap (the values only grow) it is one addition (not
// onto a clock of -0, which -0 + -0 keeps). In a frame where it would wrap
// the idle slots are walked one by one up to the wrap, but from the slot on
// which every idle vy has the same bits (most are never-used tomatoes alike)
// the additions up to the wrap are one multiplication of whole numbers; for
// anything that is not so, the idle slots are walked one by one.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/round_state.h"

namespace hb {

// x after `n` times x += step in float arithmetic.
float AddRepeatedlyInGeneral(float x, float step, std::int32_t n);
inline float AddRepeatedly(float x, float step, std::int32_t n) {
  // The most common: a step of 0, where x stands (but -0 + +0 is +0).
  if (step == 0.0f && n > 0 && x == x) return x == 0.0f && !std::signbit(step) ? 0.0f : x;
  return AddRepeatedlyInGeneral(x, step, n);
}

// Every idle slot caught up and every window open (nothing behind).
void SettleRound(PlayState& play);

// Every idle slot caught up (nothing behind) and each window narrowed to the
// slots in use, for a reader of the whole state that writes nothing: the
// run's checksum. The narrowing goes on from the window's end, so only the
// slots that went idle since are walked.
void CatchUpRound(PlayState& play);

// An open window shrinks to the slots in use (once after each settling).
void NarrowShots(PlayState& play);
void NarrowTomatoes(PlayState& play);

// The window grows up to and including slot `index`, which is caught up.
void ReachShot(PlayState& play, int index);
void ReachTomato(PlayState& play, int index);

// After a move step: the idle slots above the window are a frame more behind.
void LagIdleShots(PlayState& play);
void LagIdleTomatoes(PlayState& play);

// The idle tomatoes' vy added to the animation clock in one go, but for the
// first ones, whose vy sum to `added`, which the clock has had: when that is
// exact and wraps nowhere; false where the slots must be walked.
bool AddIdleVy(const IdleSlots& idle, std::int32_t added, float& clock);

// The next additions to the clock from slot `from` on, in one go where
// every idle tomato from there falls by the same whole number: up to the
// one before which the clock is past its wrap, or to the last slot. Gives
// how many slots it added (0 where they must be walked), their sum added
// to `added`.
int AddSameVy(const IdleSlots& idle, int from, std::int32_t& added, float& clock);

}  // namespace hb
