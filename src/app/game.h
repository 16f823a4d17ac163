// The one game object: every piece of state of a run, grouped by subsystem,
// with its start values. It lives from start-up to shutdown; tests make a
// fresh one.
#pragma once

#include <cstdint>
#include <string>

#include "app/asset_catalogue.h"
#include "app/overlays.h"
#include "app/scenes.h"
#include "app/trace.h"
#include "input/input.h"
#include "media/media.h"
#include "media/random.h"
#include "round/round_state.h"
#include "save/saved_data.h"
#include "screens/menu_panel.h"

namespace hb {

struct Game {
  explicit Game(Media& m) : media(m) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Media& media;
  Random rng;
  Trace trace;
  std::int32_t frame = -1;    // loop frame; -1 during start-up
  std::string saveDir = ".";  // where "破壊録" and "system" live

  SceneRegisters scene;
  OverlayState overlays;
  Assets assets;
  InputState input;
  PlayState play;
  ScreenState screens;
  HighScoreTable records;
  Settings settings;
};

}  // namespace hb
