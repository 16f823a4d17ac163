// ハタケバスター: the entry point. Built twice: the game on the SDL media
// layer, and with HB_RULES_ONLY `hatakebuster-verify`, the same program on
// no media layer at all, for the runs that draw nothing (--verify) without
// the start-up of the media libraries.
#include "app/program.h"
#include "system/arguments.h"
#ifdef HB_RULES_ONLY
#include "media/null_media.h"
#else
#include "media_sdl/sdl_media.h"
#endif
#ifdef HB_ONLINE
#include "online/curl_client.h"
#endif
#ifdef HB_ONLINE_WEB
#include "online/web_client.h"
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef HB_RULES_ONLY
namespace {

// What a run that wants a picture gets from the rules alone: a media layer
// that does not start.
class NoMedia : public hb::NullMedia {
 public:
  int MediaInit() override { return -1; }
  const char* LastError() const override {
    return "this program draws nothing: hatakebuster shows and saves pictures";
  }
};

}  // namespace
#endif

int main(int argc, char** argv) {
  const hb::CommandLineWords words(argc, argv);
  const int status = hb::RunProgram(
      words.Count(), words.Words(),
#ifdef HB_RULES_ONLY
      [](bool) -> std::unique_ptr<hb::Media> { return std::make_unique<NoMedia>(); },
#else
      [](bool headless) {
        hb::SdlMediaOptions options;
        options.headless = headless;
        return hb::CreateSdlMedia(options);
      },
#endif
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
