// ハタケバスター: the entry point. Built three ways on Linux:
//
// - `hatakebuster-play` (on Windows and the web `hatakebuster` itself): the
//   game on the SDL media layer, online through libcurl;
// - with HB_RULES_ONLY `hatakebuster-verify`: the same program on no media
//   layer at all, for the runs that draw nothing (--verify), without the
//   start-up of the media libraries;
// - with HB_RULES_ONLY and HB_FRONT `hatakebuster`, the program players and
//   scripts start: it runs what needs no media layer itself, as
//   hatakebuster-verify does, and hands every other run to the game in the
//   same process (exec), with the same arguments.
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

#ifdef HB_FRONT
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "system/files.h"
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(HB_RULES_ONLY)
#include <cstdlib>
#endif

namespace {

#ifdef HB_RULES_ONLY
// What a run that wants a picture gets from the rules alone: a media layer
// that does not start.
class NoMedia : public hb::NullMedia {
 public:
  int MediaInit() override { return -1; }
  const char* LastError() const override {
    return "this program draws nothing: hatakebuster shows and saves pictures";
  }
};
#endif

#ifdef HB_FRONT
// The exit status of a run whose media cannot start (RunProgram's).
constexpr int kExitNoMedia = 255;

// Becomes the game, HB_PLAY_NAME: beside this program in a build, in
// HB_PLAY_FOLDER (relative to this program's folder) where it is installed.
// The process, its arguments, streams and signals stay as they are, so the
// run is the game's as if it had been started itself. Returns only when
// neither could be started, with one line on stderr.
int RunTheGame(char** argv) {
  const std::string here = hb::ProgramFolder();
  const std::string installed = here + "/" HB_PLAY_FOLDER;
  for (const std::string& folder : {here, installed}) {
    const std::string game = folder + "/" HB_PLAY_NAME;
    ::execv(game.c_str(), argv);
    if (errno != ENOENT) {
      std::fprintf(stderr, "hatakebuster: %s: the game cannot be started: %s\n", game.c_str(),
                   std::strerror(errno));
      return kExitNoMedia;
    }
  }
  std::fprintf(stderr,
               "hatakebuster: the game is missing: no %s in %s or %s (without it only --verify "
               "and headless runs without screenshots work)\n",
               HB_PLAY_NAME, here.c_str(), installed.c_str());
  return kExitNoMedia;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(HB_RULES_ONLY)
  // The window's class and the name the sound server shows are the game's
  // name, as when its file was called so (SDL takes them from the file's
  // name otherwise); what the user set stays.
  setenv("SDL_VIDEO_X11_WMCLASS", "hatakebuster", 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "hatakebuster", 0);
  setenv("SDL_AUDIO_DEVICE_APP_NAME", "hatakebuster", 0);
#endif
  const hb::CommandLineWords words(argc, argv);
#ifdef HB_FRONT
  if (hb::RunNeedsMediaOrOnline(words.Count(), words.Words())) return RunTheGame(argv);
#endif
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
