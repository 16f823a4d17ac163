// Keyboard and pad sampled once a frame into hold counters, and the seven
// buttons of the game read from them.
#pragma once

#include <cstdint>

#include "game/input_state.h"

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
std::int32_t GetPadHold(const InputState& input, ButtonCode code);
bool IsPressed(const InputState& input, GameButton button);
bool IsHeld(const InputState& input, GameButton button);
bool IsKeyDown(const RawInput& raw, int keyCode);

}  // namespace hb
