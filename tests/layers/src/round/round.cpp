#include "round/round.h"

#include "system/files.h"
