// What the keyboard and pad said this frame, and the hold counters the game
// keeps from it.
#pragma once

#include <cstdint>

namespace hb {

inline constexpr int kKeyCount = 256;
inline constexpr int kPadBitCount = 28;

// What the devices (or a replay) say for one frame.
struct RawInput {
  std::uint8_t keys[kKeyCount] = {};
  std::uint32_t pad = 0;
};

// Frames each key and pad bit has been down; 0 while up.
struct InputState {
  std::int32_t keyHold[kKeyCount] = {};
  std::int32_t padHold[kPadBitCount] = {};
};

}  // namespace hb
