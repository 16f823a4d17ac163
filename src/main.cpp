// ハタケバスター: the entry point.
#include "app/program.h"
#include "media_sdl/sdl_media.h"
#include "system/arguments.h"

#ifdef __EMSCRIPTEN__
#include <sys/stat.h>
#endif

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  // The browser's file system starts with a umask of 0777, which would give
  // every save mode 0: unreadable after a reload. Files get mode 0644 as on
  // a Linux desktop.
  ::umask(022);
#endif
  const hb::CommandLineWords words(argc, argv);
  return hb::RunProgram(words.Count(), words.Words(), [](bool headless) {
    hb::SdlMediaOptions options;
    options.headless = headless;
    return hb::CreateSdlMedia(options);
  });
}
