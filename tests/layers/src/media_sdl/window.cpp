#include "media_sdl/window.h"

#include "system/files.h"
