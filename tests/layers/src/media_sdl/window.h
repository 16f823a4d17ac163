#pragma once

#include <SDL.h>

#include "media/media.h"
