// The potato cannon on its rail at the left of the field.
#pragma once

#include "game/input_state.h"
#include "game/round_state.h"
#include "game/services.h"

namespace hb {

inline constexpr float kCannonStep = 2.5f;
inline constexpr float kCannonTop = 80.0f;
// The lowest the cannon goes: this far above the field's bottom edge.
inline constexpr std::int32_t kCannonBottomMargin = 20;
inline constexpr std::int32_t kRailSoundPeriod = 20;

// One update: Up and Down each add a step (both together cancel out), the
// cannon stays between y 80 and the field's height - 20, and the rail rattles
// every 20 move steps.
void MoveCannon(PlayState& play, const InputState& input, Services& io);

}  // namespace hb
