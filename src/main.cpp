// ハタケバスター: the entry point.
#include "app/program.h"
#include "media_sdl/sdl_media.h"
#include "system/arguments.h"
#ifdef HB_ONLINE
#include "online/curl_client.h"
#endif

int main(int argc, char** argv) {
  const hb::CommandLineWords words(argc, argv);
  return hb::RunProgram(
      words.Count(), words.Words(),
      [](bool headless) {
        hb::SdlMediaOptions options;
        options.headless = headless;
        return hb::CreateSdlMedia(options);
      },
#ifdef HB_ONLINE
      hb::CreateCurlClient
#else
      nullptr
#endif
  );
}
