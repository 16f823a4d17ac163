// A checksum of the simulation, the same on every machine and build for the
// same state: replays carry it so that a run that goes its own way is caught
// at the first frame it does. It covers everything but the saved high scores
// and settings, which come from the run's folder rather than its replay.
#pragma once

#include <cstdint>

#include "game/simulation.h"

namespace hb {

std::uint64_t HashSimulation(const Simulation& sim);

}  // namespace hb
