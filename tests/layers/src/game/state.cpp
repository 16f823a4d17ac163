#include "game/state.h"

#include "system/files.h"
