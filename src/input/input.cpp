#include "input/input.h"

#include <cstdint>
#include <cstring>

#include "media/media.h"

namespace hb {
namespace {

struct Binding {
  int key;
  ButtonCode code;
};

Binding BindingOf(GameButton button) {
  switch (button) {
    case GameButton::Up:
      return {key::kUp, bindUp};
    case GameButton::Down:
      return {key::kDown, bindDown};
    case GameButton::Left:
      return {key::kLeft, bindLeft};
    case GameButton::Right:
      return {key::kRight, bindRight};
    case GameButton::A:
      return {key::kZ, bindA};
    case GameButton::B:
      return {key::kX, bindB};
    case GameButton::Start:
      return {key::kSpace, bindStart};
  }
  return {0, 0};
}

}  // namespace

std::int32_t NextHold(std::int32_t hold, bool down) {
  if (!down) return 0;
  return hold < INT32_MAX ? hold + 1 : hold;
}

void SampleInput(InputState& input, const RawInput& raw) {
  // Keys eight at a time: most frames find all eight up, and an up key's
  // hold is 0 whatever it was.
  static_assert(kKeyCount % 8 == 0);
  for (int k = 0; k < kKeyCount; k += 8) {
    std::uint64_t eight = 0;
    std::memcpy(&eight, &raw.keys[k], sizeof eight);
    if (eight == 0) {
      std::memset(&input.keyHold[k], 0, 8 * sizeof input.keyHold[k]);
      continue;
    }
    for (int j = k; j < k + 8; ++j) input.keyHold[j] = NextHold(input.keyHold[j], raw.keys[j] != 0);
  }
  for (int i = 0; i < kPadBitCount; ++i) {
    input.padHold[i] = NextHold(input.padHold[i], ((raw.pad >> i) & 1u) != 0);
  }
}

std::int32_t GetPadHold(const InputState& input, ButtonCode code) {
  for (int i = 0; i < kPadBitCount; ++i) {
    if (code == (ButtonCode{1} << i)) return input.padHold[i];
  }
  return -1;
}

bool IsPressed(const InputState& input, GameButton button) {
  const Binding b = BindingOf(button);
  return input.keyHold[b.key] == 1 || GetPadHold(input, b.code) == 1;
}

bool IsHeld(const InputState& input, GameButton button) {
  const Binding b = BindingOf(button);
  return input.keyHold[b.key] > 0 || GetPadHold(input, b.code) > 0;
}

bool IsKeyDown(const RawInput& raw, int keyCode) {
  return keyCode >= 0 && keyCode < kKeyCount && raw.keys[keyCode] != 0;
}

}  // namespace hb
