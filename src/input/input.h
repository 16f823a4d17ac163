// Keyboard and pad sampled once a frame into hold counters, and the seven
// buttons of the game read from them.
#pragma once

#include <bit>
#include <cstdint>
#include <iterator>

#include "game/input_state.h"
#include "media/media.h"

namespace hb {

// A pad bit named by its value: bit i is 2 to the power i.
using ButtonCode = std::int32_t;
inline constexpr ButtonCode bindDown = 1;
inline constexpr ButtonCode bindLeft = 2;
inline constexpr ButtonCode bindRight = 4;
inline constexpr ButtonCode bindUp = 8;
inline constexpr ButtonCode bindA = 16;
inline constexpr ButtonCode bindB = 32;
inline constexpr ButtonCode bindStart = 4096;

enum class GameButton { Up, Down, Left, Right, A, B, Start };

// A hold counter one frame on: +1 while down, 0 when up. A hold of more than
// a year stops counting rather than overflowing.
std::int32_t NextHold(std::int32_t hold, bool down);

void SampleInput(InputState& input, const RawInput& raw);
// SampleInput of the input it sampled last (input.sampled), for a caller
// that knows the input has not changed since: only the held keys and pad
// bits count on, and the input is not compared.
void SampleSameInput(InputState& input);
std::int32_t GetPadHold(const InputState& input, ButtonCode code);

// The buttons are read several times a frame, so they are read here, where
// the callers see them.
namespace button {

// The key and the pad bit of each button, in GameButton's order.
struct Binding {
  int key;
  int padBit;
};

constexpr int PadBitOf(ButtonCode code) {
  return std::countr_zero(static_cast<std::uint32_t>(code));
}

inline constexpr Binding kBindings[] = {
    {key::kUp, PadBitOf(bindUp)},       {key::kDown, PadBitOf(bindDown)},
    {key::kLeft, PadBitOf(bindLeft)},   {key::kRight, PadBitOf(bindRight)},
    {key::kZ, PadBitOf(bindA)},         {key::kX, PadBitOf(bindB)},
    {key::kSpace, PadBitOf(bindStart)},
};
static_assert(static_cast<int>(GameButton::Start) == 6 && std::size(kBindings) == 7);

// Every button's key is a key and its pad bit a bit, so both holds are read
// straight away (GetPadHold's checks of a code are for codes from outside).
constexpr bool BindingsInRange() {
  for (const Binding& b : kBindings) {
    if (b.key < 0 || b.key >= kKeyCount || b.padBit >= kPadBitCount) return false;
  }
  return true;
}
static_assert(BindingsInRange());

constexpr const Binding& BindingOf(GameButton button) {
  return kBindings[static_cast<int>(button)];
}

}  // namespace button

inline bool IsPressed(const InputState& input, GameButton button) {
  const button::Binding& b = button::BindingOf(button);
  return input.keyHold[b.key] == 1 || input.padHold[b.padBit] == 1;
}

inline bool IsHeld(const InputState& input, GameButton button) {
  const button::Binding& b = button::BindingOf(button);
  return input.keyHold[b.key] > 0 || input.padHold[b.padBit] > 0;
}

inline bool IsKeyDown(const RawInput& raw, int keyCode) {
  return keyCode >= 0 && keyCode < kKeyCount && raw.keys[keyCode] != 0;
}

}  // namespace hb
