// ハタケバスター: the entry point.
#include "app/program.h"
#include "media_sdl/sdl_media.h"
#include "system/arguments.h"
#ifdef HB_ONLINE
#include "online/curl_client.h"
#endif
#ifdef HB_ONLINE_WEB
#include "online/web_client.h"
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

int main(int argc, char** argv) {
  const hb::CommandLineWords words(argc, argv);
  const int status = hb::RunProgram(
      words.Count(), words.Words(),
      [](bool headless) {
        hb::SdlMediaOptions options;
        options.headless = headless;
        return hb::CreateSdlMedia(options);
      },
#if defined(HB_ONLINE)
      hb::CreateCurlClient
#elif defined(HB_ONLINE_WEB)
      hb::CreateWebClient
#else
      nullptr
#endif
  );
#ifdef __EMSCRIPTEN__
  // A page's main() returns from inside a frame's wait for the browser, where
  // the runtime would stay alive; the page is told the game has ended.
  emscripten_force_exit(status);
#endif
  return status;
}
