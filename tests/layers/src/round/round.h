#pragma once

#include "game/state.h"
