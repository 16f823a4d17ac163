// The one game object: the simulation and the services it plays through.
// It lives from start-up to shutdown; tests make a fresh one.
#pragma once

#include "game/services.h"
#include "game/simulation.h"

namespace hb {

struct Game {
  explicit Game(Media& media) : io(media) {}

  Simulation sim;
  Services io;
};

}  // namespace hb
