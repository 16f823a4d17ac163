// The SDL2 implementation of the media layer: starts and ends SDL, ties
// together the window and its display (sdl_window), drawing and the
// software picture (sdl_video), text (sdl_text), sound (sdl_sound), input
// (sdl_input), the frames in time (sdl_pacing) and what is said of files
// that do not load (sdl_load_report), and routes the window's events.
#include "media_sdl/sdl_media.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "media_sdl/sdl_input.h"
#include "media_sdl/sdl_load_report.h"
#include "media_sdl/sdl_pacing.h"
#include "media_sdl/sdl_sound.h"
#include "media_sdl/sdl_text.h"
#include "media_sdl/sdl_video.h"
#include "media_sdl/sdl_window.h"

namespace hb {

namespace {

constexpr int kDefaultFontSize = 16;
// Glyphs made ahead of their use after each present: the game's five fonts'
// printable ASCII in its first second.
constexpr int kGlyphsWarmedPerFrame = 10;
// While the window waits for its focus, it looks this often whether a
// signal asked the game to close.
constexpr Uint32 kCloseCheckMs = 100;

class SdlMedia final : public Media {
 public:
  explicit SdlMedia(const SdlMediaOptions& options) : headless_(options.headless) {}
  ~SdlMedia() override { MediaEnd(); }

  // --- Before MediaInit ---------------------------------------------------
  bool AskYesNo(const char* text, const char* caption) override {
    return !headless_ && sdl::AskYesNo(text, caption, CloseRequest());
  }

  void ChangeWindowMode(bool windowed) override { window_.SetFullscreen(!windowed); }

  void SetWindowScale(double horizontal, double /*vertical*/) override {
    // The picture keeps its aspect: the horizontal factor scales both ways.
    window_.SetScale(horizontal);
  }

  void SetWindowTitle(const char* title) override { window_.SetTitle(title); }

  void SetRunWhileInactive(bool run) override { runInactive_ = run; }

  void SetWindowIcon(const char* path) override {
    if (window_.window() == nullptr || !report_.Loadable(path, "window icon")) return;
    SDL_ClearError();
    SDL_Surface* icon = IMG_Load(path);
    if (icon == nullptr) {
      report_.NotLoaded(path, "window icon");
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
    error_ = sdl::OneLine(error_);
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
      clock_.CountedHeadless();
      text_.WarmUp(kGlyphsWarmedPerFrame);
      return;
    }
    picture_.Flush();
    window_.Compose(picture_.surface());
    // Shown at once: the wait for the frame's deadline came before its input
    // was sampled (PumpEvents), so a key shows in the very next picture.
    window_.Show();
    clock_.Shown();
    text_.WarmUp(kGlyphsWarmedPerFrame);
  }

  int FramesToSkip(int most) override {
    if (!initialized_ || headless_) return 0;
    return clock_.TakeBehind(most);
  }

  void SetScaleMode(ScaleMode mode) override { scaleMode_ = mode; }

  void LogFrames(std::FILE* file) override { clock_.LogInto(file); }

  int PumpEvents() override {
    if (!initialized_ || headless_) return CloseRequested() ? 1 : 0;
    // The next frame's deadline, waited for before its input is sampled.
    clock_.WaitForDeadline(!CloseRequested());
    sound_.TakeArrivals();
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    if (!runInactive_ && focusLost_ && !quit_) {
      // Hold the loop until the window has its focus back (or is closed).
      while (focusLost_ && !quit_ && !CloseRequested()) {
        if (SDL_WaitEventTimeout(&event, kCloseCheckMs) != 0) Handle(event);
      }
      clock_.Restart();
    }
    return quit_ || CloseRequested() ? 1 : 0;
  }

  bool SaveScreenshot(std::FILE* out) override {
    return initialized_ && canvas_.SaveScreenshot(out, error_);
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
    if (!report_.Loadable(path, "picture")) return -1;
    SDL_ClearError();
    const int image = canvas_.LoadImage(path);
    if (image < 0) report_.NotLoaded(path, "picture");
    return image;
  }
  int LoadImageStrip(const char* path, int count, int across, int down, int w, int h,
                     int* out) override {
    if (!report_.Loadable(path, "picture")) {
      for (int i = 0; i < count && out != nullptr; ++i) out[i] = -1;
      return -1;
    }
    SDL_ClearError();
    const int result = canvas_.LoadImageStrip(path, count, across, down, w, h, out);
    if (result < 0) report_.NotLoaded(path, "picture");
    return result;
  }
  int ShowImageFile(const char* path, int x, int y, bool transparent) override {
    if (!report_.Loadable(path, "picture")) return -1;
    SDL_ClearError();
    const int result = canvas_.ShowImageFile(path, x, y, transparent);
    if (result < 0) report_.NotLoaded(path, "picture");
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
    if (font < 0) report_.FontNotLoaded(face);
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
    if (!initialized_ || !report_.Loadable(path, "sound")) return -1;
    SDL_ClearError();
    StartSound();
    const int sound = sound_.Load(path, buffers);
    if (sound < 0) report_.NotLoaded(path, "sound");
    return sound;
  }
  void PlaySound(int sound, PlayMode mode) override { sound_.Play(sound, mode); }
  void PlaySoundFrom(int sound, PlayMode mode, int milliseconds) override {
    sound_.Play(sound, mode, milliseconds);
  }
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
    clock_.InputSampled();
  }
  std::uint32_t ReadPad() override {
    if (!initialized_ || headless_) return 0;
    return input_.ReadPad();
  }
  void ShowViewerPlace(std::int32_t frame, std::int32_t last, bool playing,
                       const char* speed) override {
    if (initialized_ && !headless_) sdl::ShowViewerPlaceToPage(frame, last, playing, speed);
  }
  bool ReadClick(int& x, int& y) override {
    if (!clicked_) return false;
    clicked_ = false;
    x = clickX_;
    y = clickY_;
    return true;
  }

 private:
  bool InitHeadless() {
    // No video subsystem, no window, no sound device.
    if (SDL_Init(0) != 0) {
      error_ = std::string("cannot start SDL: ") + SDL_GetError();
      return false;
    }
    sdl_ = true;
    return picture_.Open(error_) && InitCommon(picture_.renderer());
  }

  bool InitWindowed() {
    if (!sdl::StartVideo(error_)) return false;
    sdl_ = true;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // the game runs without pads too
    // No text input: an input method must not swallow the game's keys.
    SDL_StopTextInput();
    if (!window_.Open(scaleMode_, error_)) return false;
    // Without a graphics processor the picture is drawn in software.
    if (window_.renderer() == nullptr && !picture_.Open(error_)) return false;
    if (!InitCommon(window_.renderer() != nullptr ? window_.renderer() : picture_.renderer())) {
      return false;
    }
    clock_.Restart();
    return true;
  }

  bool InitCommon(SDL_Renderer* renderer) {
    IMG_Init(IMG_INIT_PNG);
    img_ = true;
    const bool software = renderer == picture_.renderer();
    canvas_.Open(renderer, software ? picture_.surface() : nullptr);
    if (!text_.Open(renderer, software)) {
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
          window_.SetFullscreen(!window_.fullscreen());
        }
        clock_.NoteInput();
        input_.HandleEvent(event);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == window_.id() && event.button.button == SDL_BUTTON_LEFT) {
          NoteClick(event.button.x, event.button.y);
        }
        break;
      case SDL_KEYUP:
      case SDL_CONTROLLERAXISMOTION:
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
      case SDL_JOYAXISMOTION:
      case SDL_JOYHATMOTION:
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        clock_.NoteInput();
        input_.HandleEvent(event);
        break;
      default:
        input_.HandleEvent(event);
        break;
    }
  }

  // Where a click in the window falls on the picture, scaled as it is shown.
  void NoteClick(int windowX, int windowY) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_.window(), &w, &h);
    const SDL_Rect rect = sdl::PictureRect(w, h, scaleMode_);
    if (rect.w <= 0 || rect.h <= 0 || windowX < rect.x || windowY < rect.y ||
        windowX >= rect.x + rect.w || windowY >= rect.y + rect.h) {
      return;
    }
    clicked_ = true;
    clickX_ = (windowX - rect.x) * kScreenWidth / rect.w;
    clickY_ = (windowY - rect.y) * kScreenHeight / rect.h;
  }

  void Release() {
    sound_.Close();
    soundStarted_ = false;
    text_.Close();
    canvas_.Close();
    input_.Close();
    window_.Close();
    picture_.Close();
    clock_.Close();
    if (img_) IMG_Quit();
    img_ = false;
    if (sdl_) SDL_Quit();
    sdl_ = false;
    initialized_ = false;
  }

  const bool headless_;
  bool runInactive_ = true;
  std::string error_;

  bool initialized_ = false;
  bool sdl_ = false;
  bool img_ = false;
  bool quit_ = false;
  bool focusLost_ = false;
  bool clicked_ = false;  // a click on the picture not yet read
  int clickX_ = 0;
  int clickY_ = 0;
  int defaultFontSize_ = kDefaultFontSize;
  ScaleMode scaleMode_ = ScaleMode::Integer;
  bool soundStarted_ = false;

  sdl::LoadReport report_;
  sdl::SoftwarePicture picture_;  // when nothing draws on a graphics processor
  sdl::Window window_;
  sdl::Canvas canvas_;
  sdl::Text text_;
  sdl::Sound sound_;
  sdl::Input input_;
  sdl::FrameClock clock_;
};

}  // namespace

std::unique_ptr<Media> CreateSdlMedia(const SdlMediaOptions& options) {
  return std::make_unique<SdlMedia>(options);
}

}  // namespace hb
