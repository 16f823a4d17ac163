#include "input/input.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace hb {
namespace {

constexpr std::uint32_t kPadBits = (std::uint32_t{1} << kPadBitCount) - 1;

}  // namespace

std::int32_t NextHold(std::int32_t hold, bool down) {
  if (!down) return 0;
  return hold < INT32_MAX ? hold + 1 : hold;
}

void SampleSameInput(InputState& input) {
  // Every key and bit that was up still is, with a hold of 0; only the
  // held ones count on.
  const RawInput& raw = input.sampled;
  for (std::uint32_t groups = input.heldGroups; groups != 0; groups &= groups - 1) {
    const int k = std::countr_zero(groups) * 8;
    for (int j = k; j < k + 8; ++j) {
      if (raw.keys[j] != 0) input.keyHold[j] = NextHold(input.keyHold[j], true);
    }
  }
  for (std::uint32_t bits = raw.pad & kPadBits; bits != 0; bits &= bits - 1) {
    const int i = std::countr_zero(bits);
    input.padHold[i] = NextHold(input.padHold[i], true);
  }
}

void SampleInput(InputState& input, const RawInput& raw) {
  static_assert(sizeof(RawInput) == kKeyCount + sizeof(std::uint32_t), "no padding to compare");
  static_assert(kKeyCount / 8 <= 32, "a bit for each group of eight keys");
  if (std::memcmp(&raw, &input.sampled, sizeof raw) == 0) {
    SampleSameInput(input);
    return;
  }
  // Keys eight at a time: most frames find all eight up, and an up key's
  // hold is 0 whatever it was, which it already is unless it was down. The
  // groups with a key down are found first, without a branch, and only
  // they and those that had one are walked.
  static_assert(kKeyCount % 8 == 0);
  // Four groups are tried at once first: most of them are all up.
  static_assert(kKeyCount % 32 == 0);
  std::uint32_t held = 0;
  for (int g = 0; g < kKeyCount / 8; g += 4) {
    std::uint64_t eight[4];
    std::memcpy(eight, &raw.keys[g * 8], sizeof eight);
    if ((eight[0] | eight[1] | eight[2] | eight[3]) == 0) continue;
    for (int i = 0; i < 4; ++i) held |= static_cast<std::uint32_t>(eight[i] != 0) << (g + i);
  }
  for (std::uint32_t groups = held | input.heldGroups; groups != 0; groups &= groups - 1) {
    const int g = std::countr_zero(groups);
    const int k = g * 8;
    if (((held >> g) & 1u) != 0) {
      for (int j = k; j < k + 8; ++j) {
        input.keyHold[j] = NextHold(input.keyHold[j], raw.keys[j] != 0);
      }
    } else {
      std::memset(&input.keyHold[k], 0, 8 * sizeof input.keyHold[k]);
    }
  }
  // The pad bits down now or before.
  const std::uint32_t down = raw.pad & kPadBits;
  for (std::uint32_t bits = down | (input.sampled.pad & kPadBits); bits != 0; bits &= bits - 1) {
    const int i = std::countr_zero(bits);
    input.padHold[i] = NextHold(input.padHold[i], ((down >> i) & 1u) != 0);
  }
  input.sampled = raw;
  input.heldGroups = held;
}

std::int32_t GetPadHold(const InputState& input, ButtonCode code) {
  // Only a single bit names a pad bit.
  const auto bits = static_cast<std::uint32_t>(code);
  if (bits == 0 || (bits & (bits - 1)) != 0) return -1;
  const int i = std::countr_zero(bits);
  return i < kPadBitCount ? input.padHold[i] : -1;
}

}  // namespace hb
