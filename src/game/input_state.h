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
  // What the last sample saw, so that a frame whose input is the same as
  // the last one's only counts on the held keys. The hold counters are
  // written by SampleInput alone and agree with it: a key up there has a
  // hold of 0. Not part of the checksum: the holds say it all.
  RawInput sampled;
  std::uint32_t heldGroups = 0;  // bit g: one of keys 8g to 8g + 7 was down
};

}  // namespace hb
