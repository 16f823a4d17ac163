// The potato cannon on its rail at the left of the field.
#pragma once

#include "app/game.h"

namespace hb {

inline constexpr float kCannonStep = 2.5f;
inline constexpr float kCannonTop = 80.0f;
inline constexpr std::int32_t kRailSoundPeriod = 20;

// One update: Up and Down each add a step (both together cancel out), the
// cannon stays between y 80 and the field's height - 20, and the rail rattles
// every 20 move steps.
void MoveCannon(Game& game);

}  // namespace hb
