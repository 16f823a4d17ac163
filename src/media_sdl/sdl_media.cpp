// The SDL2 implementation of the media layer: ties together the window
// (sdl_window), drawing (sdl_video), text (sdl_text), sound (sdl_sound),
// input (sdl_input) and pacing (sdl_pacing), and runs the event loop.
#include "media_sdl/sdl_media.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_sdl/sdl_input.h"
#include "media_sdl/sdl_pacing.h"
#include "media_sdl/sdl_sound.h"
#include "media_sdl/sdl_text.h"
#include "media_sdl/sdl_video.h"
#include "media_sdl/sdl_window.h"
#include "system/files.h"
#include "system/helper_process.h"

namespace hb {

namespace {

// SDL's stream over a file the caller owns: only writing, and closing it
// leaves the file open.
SDL_RWops* StreamWriter(std::FILE* file) {
  SDL_RWops* stream = SDL_AllocRW();
  if (stream == nullptr) return nullptr;
  stream->type = SDL_RWOPS_UNKNOWN;
  stream->hidden.unknown.data1 = file;
  stream->size = [](SDL_RWops*) -> Sint64 { return -1; };
  stream->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return SDL_Unsupported(); };
  stream->read = [](SDL_RWops*, void*, std::size_t, std::size_t) -> std::size_t { return 0; };
  stream->write = [](SDL_RWops* self, const void* data, std::size_t size,
                     std::size_t count) -> std::size_t {
    auto* out = static_cast<std::FILE*>(self->hidden.unknown.data1);
    const std::size_t written = std::fwrite(data, size, count, out);
    if (written < count) SDL_SetError("writing failed");
    return written;
  };
  stream->close = [](SDL_RWops* self) -> int {
    SDL_FreeRW(self);
    return 0;
  };
  return stream;
}

constexpr int kDefaultFontSize = 16;
// Glyphs made ahead of their use after each present: the game's five fonts'
// printable ASCII in its first second.
constexpr int kGlyphsWarmedPerFrame = 10;
// While the window waits for its focus, it looks this often whether a
// signal asked the game to close.
constexpr Uint32 kCloseCheckMs = 100;

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// One line on stderr, unless it has been said already (a file loaded twice
// fails twice).
void TellOnce(std::vector<std::string>& told, const std::string& line) {
  for (const std::string& said : told) {
    if (said == line) return;
  }
  told.push_back(line);
  std::fprintf(stderr, "%s\n", line.c_str());
}

// One line on stderr for a picture, sound or font file that did not load:
// the file and why. `cause` nullptr: SDL's own word for it.
void ReportNotLoaded(std::vector<std::string>& told, const char* path, const char* kind,
                     const char* cause = nullptr) {
  if (cause == nullptr) {
    const FileStatus status = StatusOf(path);
    if (status.kind == FileKind::Missing) {
      cause = std::strerror(status.error);
    } else {
      cause = SDL_GetError();
      if (cause == nullptr || *cause == '\0') cause = "the file is not usable";
    }
  }
  TellOnce(told, std::string("hatakebuster: ") + path + ": the " + kind +
                     " was not loaded: " + OneLine(cause));
}

// Only regular files are opened as pictures and sounds: a FIFO or a device
// under an asset's name would hold the game up or feed it without end.
bool LoadableFile(std::vector<std::string>& told, const char* path, const char* kind) {
  if (path == nullptr) return false;
  const FileKind there = StatusOf(path).kind;
  if (there != FileKind::Missing && there != FileKind::Regular) {
    ReportNotLoaded(told, path, kind, "it is not a regular file");
    return false;
  }
  return true;
}

class SdlMedia final : public Media {
 public:
  explicit SdlMedia(const SdlMediaOptions& options) : headless_(options.headless) {}
  ~SdlMedia() override { MediaEnd(); }

  // --- Before MediaInit ---------------------------------------------------
  bool AskYesNo(const char* text, const char* caption) override {
    if (headless_) return false;
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "はい"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "いいえ"},
    };
    const SDL_MessageBoxData data = {
        SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        nullptr,
        caption != nullptr ? caption : "",
        text != nullptr ? text : "",
        SDL_arraysize(buttons),
        buttons,
        nullptr,
    };
    // In a helper process, so that a stop signal closes the box at once
    // rather than after it is answered, and no box outlives the game.
    const auto ask = [](void* question) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        int answer = -1;
        if (SDL_ShowMessageBox(static_cast<const SDL_MessageBoxData*>(question), &answer) == 0) {
          return answer == 1 ? 1 : 0;
        }
      }
      return 0;  // no box could be shown: a window
    };
    return RunInHelper(ask, const_cast<SDL_MessageBoxData*>(&data), CloseRequest()) == 1;
  }

  void ChangeWindowMode(bool windowed) override {
    fullscreen_ = !windowed;
    if (window_.window() != nullptr) window_.SetFullscreen(fullscreen_);
  }

  void SetWindowScale(double horizontal, double /*vertical*/) override {
    // The picture keeps its aspect: the horizontal factor scales both ways.
    if (!(horizontal > 0.0)) return;
    scale_ = horizontal;
    if (window_.window() != nullptr) window_.SetScale(scale_);
  }

  void SetWindowTitle(const char* title) override {
    title_ = title != nullptr ? title : "";
    window_.SetTitle(title_.c_str());
  }

  void SetRunWhileInactive(bool run) override { runInactive_ = run; }

  void SetWindowIcon(const char* path) override {
    if (window_.window() == nullptr || !LoadableFile(told_, path, "window icon")) return;
    SDL_ClearError();
    SDL_Surface* icon = IMG_Load(path);
    if (icon == nullptr) {
      ReportNotLoaded(told_, path, "window icon");
      return;
    }
    SDL_SetWindowIcon(window_.window(), icon);
    SDL_FreeSurface(icon);
  }

  int MediaInit() override {
    if (initialized_) return 0;
    error_.clear();
    if (headless_ ? InitHeadless() : InitWindowed()) {
      if (!headless_) sdl::PrepareThreadForPacing();
      initialized_ = true;
      return 0;
    }
    error_ = OneLine(error_);
    Release();
    return -1;
  }

  const char* LastError() const override { return error_.c_str(); }

  void MediaEnd() override { Release(); }

  // --- Screen -------------------------------------------------------------
  void SetClearColor(int r, int g, int b) override { canvas_.SetClearColor(r, g, b); }
  void ClearScreen() override { canvas_.Clear(); }

  void PresentFrame() override {
    if (!initialized_) return;
    if (headless_) {
      frameLog_.Note(0, 0, 0);  // shown nowhere, but counted
      text_.WarmUp(kGlyphsWarmedPerFrame);
      return;
    }
    if (softRenderer_ != nullptr) SDL_RenderFlush(softRenderer_);
    window_.Compose(surface_);
    // Shown at once: the wait for the frame's deadline came before its input
    // was sampled (PumpEvents), so a key shows in the very next picture.
    // The loading picture has no deadline; the 60-a-second schedule starts
    // with the first frame of the game.
    if (!shown_) pacer_.Reset();
    window_.Show();
    frameLog_.Note(shown_ ? waitedDeadline_ : 0, shown_ ? woke_ : 0, skipped_, sampledInputNs_);
    sampledInputNs_ = 0;
    shown_ = true;
    presented_ = true;
    skipped_ = 0;
    text_.WarmUp(kGlyphsWarmedPerFrame);
  }

  int FramesToSkip(int most) override {
    if (!initialized_ || headless_) return 0;
    skipped_ = pacer_.TakeBehind(most);
    return skipped_;
  }

  void SetScaleMode(ScaleMode mode) override { scaleMode_ = mode; }

  void LogFrames(std::FILE* file) override { frameLog_.Open(file); }

  int PumpEvents() override {
    if (!initialized_ || headless_) return CloseRequested() ? 1 : 0;
    if (presented_) {
      // The next frame's deadline, waited for before its input is sampled.
      // Frames run without a picture (to catch up) wait for none.
      presented_ = false;
      if (!CloseRequested()) pacer_.Wait();
      waitedDeadline_ = pacer_.deadline();
      woke_ = frameLog_.open() ? sdl::FramePacer::Now() : 0;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    if (!runInactive_ && focusLost_ && !quit_) {
      // Hold the loop until the window has its focus back (or is closed).
      while (focusLost_ && !quit_ && !CloseRequested()) {
        if (SDL_WaitEventTimeout(&event, kCloseCheckMs) != 0) Handle(event);
      }
      pacer_.Reset();
    }
    return quit_ || CloseRequested() ? 1 : 0;
  }

  bool SaveScreenshot(std::FILE* out) override {
    if (!initialized_ || out == nullptr) return false;
    screenshotRgb_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    if (!canvas_.ReadPixels(screenshotRgb_.data())) return false;
    SDL_Surface* shot =
        SDL_CreateRGBSurfaceWithFormatFrom(screenshotRgb_.data(), kScreenWidth, kScreenHeight, 24,
                                           kScreenWidth * 3, SDL_PIXELFORMAT_RGB24);
    if (shot == nullptr) return false;
    errno = 0;
    SDL_ClearError();
    SDL_RWops* file = StreamWriter(out);
    const bool ok = file != nullptr && IMG_SavePNG_RW(shot, file, 1) == 0;
    const int cause = errno;
    SDL_FreeSurface(shot);
    if (ok) return true;
    // LastError tells why: the system's word if it had one, else SDL's.
    error_ = OneLine(cause != 0 ? std::strerror(cause) : SDL_GetError());
    return false;
  }

  // --- Drawing state and shapes -------------------------------------------
  void SetBlend(BlendMode mode, int value) override { canvas_.SetBlend(mode, value); }
  void SetBrightness(int r, int g, int b) override { canvas_.SetBrightness(r, g, b); }
  void DrawFilledBox(int x1, int y1, int x2, int y2, Color color) override {
    canvas_.FillBox(x1, y1, x2, y2, color);
  }
  void DrawFilledCircle(int cx, int cy, int radius, Color color) override {
    canvas_.FillCircle(cx, cy, radius, color);
  }

  // --- Images -------------------------------------------------------------
  void SetTransparentColor(int r, int g, int b) override { canvas_.SetTransparentColor(r, g, b); }
  int LoadImage(const char* path) override {
    if (!LoadableFile(told_, path, "picture")) return -1;
    SDL_ClearError();
    const int image = canvas_.LoadImage(path);
    if (image < 0) ReportNotLoaded(told_, path, "picture");
    return image;
  }
  int LoadImageStrip(const char* path, int count, int across, int down, int w, int h,
                     int* out) override {
    if (!LoadableFile(told_, path, "picture")) {
      for (int i = 0; i < count && out != nullptr; ++i) out[i] = -1;
      return -1;
    }
    SDL_ClearError();
    const int result = canvas_.LoadImageStrip(path, count, across, down, w, h, out);
    if (result < 0) ReportNotLoaded(told_, path, "picture");
    return result;
  }
  int ShowImageFile(const char* path, int x, int y, bool transparent) override {
    if (!LoadableFile(told_, path, "picture")) return -1;
    SDL_ClearError();
    const int result = canvas_.ShowImageFile(path, x, y, transparent);
    if (result < 0) ReportNotLoaded(told_, path, "picture");
    return result;
  }
  void DrawImage(int x, int y, int image, bool transparent) override {
    canvas_.DrawImage(x, y, image, transparent);
  }
  void DrawImageCentered(int x, int y, double scale, double angle, int image, bool transparent,
                         bool flip) override {
    canvas_.DrawImageCentered(x, y, scale, angle, image, transparent, flip);
  }

  // --- Text ---------------------------------------------------------------
  void SetDefaultFontSize(int size) override {
    if (size > 0) defaultFontSize_ = size;
  }
  void DrawText(int x, int y, const char* text, Color color) override {
    if (!initialized_) return;
    DrawTextWithFont(x, y, text, color, text_.DefaultFont(defaultFontSize_));
  }
  int CreateFontToHandle(const char* face, int size, int thickness, int /*type*/) override {
    if (!initialized_) return -1;
    SDL_ClearError();
    const int font = text_.CreateFont(face, size, thickness);
    if (font < 0) ReportFontNotLoaded(face);
    return font;
  }
  void DrawTextWithFont(int x, int y, const char* text, Color color, int font) override {
    if (!initialized_) return;
    text_.Draw(font, x, y, text, canvas_.Modulated(color), canvas_.Alpha());
  }
  void PrepareText(int font, const char* text, Color color) override {
    if (!initialized_) return;
    const SDL_Color opaque{static_cast<Uint8>(ColorRed(color)),
                           static_cast<Uint8>(ColorGreen(color)),
                           static_cast<Uint8>(ColorBlue(color)), 255};
    text_.Prepare(font, text, opaque);
  }

  // --- Sound --------------------------------------------------------------
  int LoadSound(const char* path, int buffers) override {
    if (!initialized_ || !LoadableFile(told_, path, "sound")) return -1;
    SDL_ClearError();
    StartSound();
    const int sound = sound_.Load(path, buffers);
    if (sound < 0) ReportNotLoaded(told_, path, "sound");
    return sound;
  }
  void PlaySound(int sound, PlayMode mode) override { sound_.Play(sound, mode); }
  void StopSound(int sound) override { sound_.Stop(sound); }
  void SetSoundVolume(int volume, int sound) override { sound_.SetVolume(volume, sound); }
  void SetSoundLoopStart(int milliseconds, int sound) override {
    sound_.SetLoopStart(milliseconds, sound);
  }

  // --- Input --------------------------------------------------------------
  void ReadKeyboard(std::uint8_t keys[256]) override {
    if (!initialized_ || headless_) {
      std::memset(keys, 0, 256);
      return;
    }
    input_.ReadKeyboard(keys);
    // The earliest key or pad event this frame takes in, for the frame log.
    if (inputNs_ != 0 && (sampledInputNs_ == 0 || inputNs_ < sampledInputNs_)) {
      sampledInputNs_ = inputNs_;
    }
    inputNs_ = 0;
  }
  std::uint32_t ReadPad() override {
    if (!initialized_ || headless_) return 0;
    return input_.ReadPad();
  }

 private:
  bool InitHeadless() {
    // No video subsystem, no window, no sound device.
    if (SDL_Init(0) != 0) {
      error_ = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
    sdl_ = true;
    return OpenPicture() && InitCommon(softRenderer_);
  }

  // The 640x480 picture drawn on the processor, by SDL's software renderer
  // into a surface of our own: always when headless, and in a window without
  // a graphics processor.
  bool OpenPicture() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface_ != nullptr) softRenderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (softRenderer_ == nullptr) {
      error_ = std::string("cannot create the software renderer: ") + SDL_GetError();
      return false;
    }
    SDL_SetRenderDrawColor(softRenderer_, 0, 0, 0, 255);
    SDL_RenderClear(softRenderer_);
    return true;
  }

  bool InitWindowed() {
    const sdl::DisplayNames names{SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"),
                                  SDL_getenv("XDG_RUNTIME_DIR")};
    const char* forced = SDL_getenv("SDL_VIDEODRIVER");
    const bool chosen = forced != nullptr && *forced != '\0';
    // Where no Wayland socket can even be named, SDL is not sent looking
    // for one: the Wayland library would print a line of its own about
    // XDG_RUNTIME_DIR. (A driver asked for by SDL_VIDEODRIVER is left be.)
    const bool skipWayland = !chosen && HasVideoDriver("wayland") && HasVideoDriver("x11") &&
                             !sdl::WaylandNameable(names);
    if (skipWayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    if (skipWayland) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) {
      error_ = chosen ? std::string("cannot start SDL video (SDL_VIDEODRIVER=") + forced +
                            "): " + SDL_GetError()
                      : "no display: " + sdl::NoDisplayCause(names);
      return false;
    }
    sdl_ = true;
    if (!RealDisplay(names)) return false;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // the game runs without pads too
    // No text input: an input method must not swallow the game's keys.
    SDL_StopTextInput();
    if (!window_.Open(title_.c_str(), scale_, fullscreen_, scaleMode_, error_)) return false;
    if (window_.renderer() == nullptr && !OpenPicture()) return false;
    if (!InitCommon(window_.renderer() != nullptr ? window_.renderer() : softRenderer_)) {
      return false;
    }
    pacer_.Reset();
    return true;
  }

  static bool HasVideoDriver(const char* name) {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* driver = SDL_GetVideoDriver(i);
      if (driver != nullptr && SDL_strcasecmp(driver, name) == 0) return true;
    }
    return false;
  }

  // SDL falls back to its invisible "offscreen" driver when there is no
  // display: that counts as no display unless asked for by SDL_VIDEODRIVER
  // (as "dummy" is, by tests).
  bool RealDisplay(const sdl::DisplayNames& names) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = "";
    if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) {
      return true;
    }
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (wanted != nullptr && SDL_strcasestr(wanted, driver) != nullptr) return true;
    error_ = "no display: " + sdl::NoDisplayCause(names);
    return false;
  }

  bool InitCommon(SDL_Renderer* renderer) {
    IMG_Init(IMG_INIT_PNG);
    img_ = true;
    canvas_.Open(renderer, renderer == softRenderer_ ? surface_ : nullptr);
    if (!text_.Open(renderer, renderer == softRenderer_)) {
      error_ = std::string("cannot start SDL_ttf: ") + SDL_GetError();
      return false;
    }
    return true;
  }

  // The sound device is opened when the first sound is loaded, after the
  // loading picture is up: finding that there is none can take a while.
  void StartSound() {
    if (soundStarted_) return;
    soundStarted_ = true;
    sound_.Open(headless_);
  }

  // Once for each font file (or missing font) that fails: the texts in it
  // are not drawn.
  void ReportFontNotLoaded(const char* face) {
    const std::string file = sdl::ResolveJapaneseFont(face);
    std::string line;
    if (file.empty()) {
      line = std::string("hatakebuster: no installed font covers Japanese (for \"") +
             (face != nullptr ? face : "ＭＳ ゴシック") +
             "\"): its texts are not drawn (fonts-ipafont-gothic and fonts-ipafont-mincho "
             "have them)";
    } else {
      const char* cause = SDL_GetError();
      line = "hatakebuster: " + file + ": the font was not loaded: " +
             OneLine(cause != nullptr && *cause != '\0' ? cause : "the file is not usable");
    }
    TellOnce(told_, line);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID != window_.id()) break;
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            quit_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focusLost_ = true;
            input_.ReleaseKeys();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            focusLost_ = false;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            window_.Invalidate();
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        // Alt+Enter and F11 switch between the window and full screen at
        // any moment: the window's business, not the game's, which sees
        // the keys as any other.
        if (event.key.repeat == 0 &&
            (event.key.keysym.sym == SDLK_F11 ||
             (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0))) {
          fullscreen_ = !window_.fullscreen();
          window_.SetFullscreen(fullscreen_);
        }
        NoteInput();
        input_.HandleEvent(event);
        break;
      case SDL_KEYUP:
      case SDL_CONTROLLERAXISMOTION:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_JOYAXISMOTION:
      case SDL_JOYHATMOTION:
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        NoteInput();
        input_.HandleEvent(event);
        break;
      default:
        input_.HandleEvent(event);
        break;
    }
  }

  // When the first key or pad event since the last sampling was taken from
  // the window system (only while a frame log is kept).
  void NoteInput() {
    if (inputNs_ == 0 && frameLog_.open()) inputNs_ = sdl::FramePacer::Now();
  }

  void Release() {
    sound_.Close();
    soundStarted_ = false;
    text_.Close();
    canvas_.Close();
    input_.Close();
    window_.Close();
    if (softRenderer_ != nullptr) SDL_DestroyRenderer(softRenderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    softRenderer_ = nullptr;
    surface_ = nullptr;
    frameLog_.Close();
    shown_ = false;
    presented_ = false;
    inputNs_ = sampledInputNs_ = 0;
    if (img_) IMG_Quit();
    img_ = false;
    if (sdl_) SDL_Quit();
    sdl_ = false;
    initialized_ = false;
  }

  const bool headless_;
  bool fullscreen_ = false;
  double scale_ = 1.0;
  std::string title_;
  bool runInactive_ = true;
  std::string error_;

  bool initialized_ = false;
  bool sdl_ = false;
  bool img_ = false;
  bool quit_ = false;
  bool focusLost_ = false;
  int defaultFontSize_ = kDefaultFontSize;
  // The load failures already told, and the picture a screenshot reads back.
  std::vector<std::string> told_;
  std::vector<unsigned char> screenshotRgb_;
  ScaleMode scaleMode_ = ScaleMode::Integer;
  bool soundStarted_ = false;
  bool shown_ = false;      // a picture has been presented
  int skipped_ = 0;         // frames run without a picture before the next present
  bool presented_ = false;  // a frame was presented since the last wait
  std::uint64_t waitedDeadline_ = 0, woke_ = 0;  // the last wait's deadline, and its end
  std::uint64_t inputNs_ = 0;                    // the earliest input event not yet sampled
  std::uint64_t sampledInputNs_ = 0;             // the earliest sampled since the last present

  SDL_Surface* surface_ = nullptr;        // the picture drawn on the processor
  SDL_Renderer* softRenderer_ = nullptr;  // its software renderer
  sdl::Window window_;
  sdl::Canvas canvas_;
  sdl::Text text_;
  sdl::Sound sound_;
  sdl::Input input_;
  sdl::FramePacer pacer_;
  sdl::FrameLog frameLog_;
};

}  // namespace

std::unique_ptr<Media> CreateSdlMedia(const SdlMediaOptions& options) {
  return std::make_unique<SdlMedia>(options);
}

}  // namespace hb
