// On the desktops every sound is there from the start.
#include "media_sdl/sdl_sound.h"

namespace hb::sdl {

bool SoundComesLater(const char* /*path*/) { return false; }
bool SoundHasCome(const char* /*path*/) { return true; }

}  // namespace hb::sdl
