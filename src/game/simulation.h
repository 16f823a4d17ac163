// The whole state of the game as it plays: every register, counter, record
// and table, grouped by subsystem, with its start values. It holds no
// handle, pointer to a device or file, so it can be copied, compared and
// hashed; the same inputs from the same start give the same simulation on
// every machine.
#pragma once

#include <cstdint>

#include "game/input_state.h"
#include "game/overlay_state.h"
#include "game/random.h"
#include "game/round_state.h"
#include "game/saved_data.h"
#include "game/scene_registers.h"
#include "game/screen_state.h"

namespace hb {

struct Simulation {
  std::int32_t frame = -1;  // loop frame; -1 during start-up
  SceneRegisters scene;
  OverlayState overlays;
  InputState input;
  PlayState play;
  ScreenState screens;
  HighScoreTable records;
  Settings settings;
  Random rng;
};

}  // namespace hb
