// In the page some sounds arrive after the start (the music, fetched while
// the title shows): web/pre.js says which (Module.hbSoundComesLater)
// and when each has been written into the game's files
// (Module.hbSoundHasCome). Without the page (Node) none comes later.
#include <emscripten.h>

#include "media_sdl/sdl_sound.h"

namespace hb::sdl {

namespace {

EM_JS(int, PageSaysComesLater, (const char* path),
      { return Module.hbSoundComesLater && Module.hbSoundComesLater(UTF8ToString(path)) ? 1 : 0; });
EM_JS(int, PageSaysHasCome, (const char* path),
      { return !Module.hbSoundHasCome || Module.hbSoundHasCome(UTF8ToString(path)) ? 1 : 0; });

}  // namespace

bool SoundComesLater(const char* path) { return PageSaysComesLater(path) != 0; }
bool SoundHasCome(const char* path) { return PageSaysHasCome(path) != 0; }

}  // namespace hb::sdl
