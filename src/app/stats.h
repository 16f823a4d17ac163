// The end-of-run summary (--stats): one JSON object on one line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/game.h"

namespace hb {

void WriteStats(std::FILE* file, const Game& game, std::int32_t frames);

}  // namespace hb
