#include "input/input.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "media/media.h"

namespace hb {
namespace {

// The key and the pad bit of each button, in GameButton's order.
struct Binding {
  int key;
  int padBit;
};

constexpr int PadBitOf(ButtonCode code) {
  return std::countr_zero(static_cast<std::uint32_t>(code));
}

constexpr Binding kBindings[] = {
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

const Binding& BindingOf(GameButton button) { return kBindings[static_cast<int>(button)]; }

}  // namespace

std::int32_t NextHold(std::int32_t hold, bool down) {
  if (!down) return 0;
  return hold < INT32_MAX ? hold + 1 : hold;
}

void SampleInput(InputState& input, const RawInput& raw) {
  static_assert(sizeof(RawInput) == kKeyCount + sizeof(std::uint32_t), "no padding to compare");
  static_assert(kKeyCount / 8 <= 32, "a bit for each group of eight keys");
  constexpr std::uint32_t kPadBits = (std::uint32_t{1} << kPadBitCount) - 1;
  if (std::memcmp(&raw, &input.sampled, sizeof raw) == 0) {
    // The same input as the last frame: every key and bit that was up
    // still is, with a hold of 0; only the held ones count on.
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
    return;
  }
  // Keys eight at a time: most frames find all eight up, and an up key's
  // hold is 0 whatever it was, which it already is unless it was down.
  static_assert(kKeyCount % 8 == 0);
  std::uint32_t held = 0;
  for (int k = 0; k < kKeyCount; k += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, &raw.keys[k], sizeof eight);
    const std::uint32_t group = std::uint32_t{1} << (k / 8);
    if (eight != 0) {
      held |= group;
      for (int j = k; j < k + 8; ++j) {
        input.keyHold[j] = NextHold(input.keyHold[j], raw.keys[j] != 0);
      }
    } else if ((input.heldGroups & group) != 0) {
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

bool IsPressed(const InputState& input, GameButton button) {
  const Binding& b = BindingOf(button);
  return input.keyHold[b.key] == 1 || input.padHold[b.padBit] == 1;
}

bool IsHeld(const InputState& input, GameButton button) {
  const Binding& b = BindingOf(button);
  return input.keyHold[b.key] > 0 || input.padHold[b.padBit] > 0;
}

bool IsKeyDown(const RawInput& raw, int keyCode) {
  return keyCode >= 0 && keyCode < kKeyCount && raw.keys[keyCode] != 0;
}

}  // namespace hb
