// The end-of-run summary (--stats): one JSON object on one line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game/simulation.h"

namespace hb {

void WriteStats(std::FILE* file, const Simulation& sim, std::int32_t frames);

}  // namespace hb
