// ハタケバスター: the entry point.
#include "app/program.h"
#include "media_sdl/sdl_media.h"

int main(int argc, char** argv) {
  return hb::RunProgram(argc, argv, [](bool headless) {
    hb::SdlMediaOptions options;
    options.headless = headless;
    return hb::CreateSdlMedia(options);
  });
}
