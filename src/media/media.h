// The game's only window on the world: screen, pictures, text, sound,
// keyboard and pad. The game calls these operations and nothing else;
// the SDL implementation lives beside this header, out of sight of the rules.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace hb {

// A color as every drawing call takes it: 0x00RRGGBB.
using Color = std::uint32_t;

constexpr Color MakeColor(int r, int g, int b) {
  return (static_cast<Color>(r & 255) << 16) | (static_cast<Color>(g & 255) << 8) |
         static_cast<Color>(b & 255);
}
constexpr int ColorRed(Color c) { return static_cast<int>((c >> 16) & 255); }
constexpr int ColorGreen(Color c) { return static_cast<int>((c >> 8) & 255); }
constexpr int ColorBlue(Color c) { return static_cast<int>(c & 255); }

enum class BlendMode { None = 0, Alpha = 1 };

// How a sound is played: once in the background, or looping.
enum class PlayMode { Back = 1, Loop = 3 };

// Keyboard codes the game uses (DirectInput scan codes).
namespace key {
inline constexpr int kEscape = 1;
inline constexpr int kTwo = 3;
inline constexpr int kLeftControl = 29;
inline constexpr int kZ = 44;
inline constexpr int kX = 45;
inline constexpr int kSpace = 57;
inline constexpr int kUp = 200;
inline constexpr int kLeft = 203;
inline constexpr int kRight = 205;
inline constexpr int kDown = 208;
}  // namespace key

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// How the 640x480 picture fills a window or screen bigger than itself:
// Integer, the largest whole multiple that fits (every pixel a square of
// the same size), centred on black; Nearest or Smooth, the largest 4:3
// rectangle that fits, by nearest pixel or filtered.
enum class ScaleMode { Integer, Nearest, Smooth };

class Media {
 public:
  virtual ~Media() = default;

  // --- Before MediaInit ---------------------------------------------------
  // A Yes/No question box; true only for Yes.
  virtual bool AskYesNo(const char* text, const char* caption) = 0;
  virtual void ChangeWindowMode(bool windowed) = 0;
  // vertical < 0 means "the same as horizontal".
  virtual void SetWindowScale(double horizontal, double vertical) = 0;
  virtual void SetWindowTitle(const char* title) = 0;
  virtual void SetRunWhileInactive(bool run) = 0;
  // The picture the desktop shows for the window (after MediaInit); a
  // missing file, or no window, changes nothing.
  virtual void SetWindowIcon(const char* path) = 0;
  // 0 on success, -1 on failure (LastError tells why).
  virtual int MediaInit() = 0;
  virtual const char* LastError() const = 0;
  virtual void MediaEnd() = 0;

  // --- Screen -------------------------------------------------------------
  // The screen is always the 640x480 picture (kScreenWidth x kScreenHeight).
  virtual void SetClearColor(int r, int g, int b) = 0;
  virtual void ClearScreen() = 0;
  // Shows the back buffer at once. The loop is paced to 60 frames a second
  // by the PumpEvents after it, which waits for the next frame's deadline
  // before taking in the events that frame's input sampling reads: a key
  // shows in the first picture after it.
  virtual void PresentFrame() = 0;
  // After PresentFrame: how many whole frames the loop has fallen behind
  // the 60-a-second clock, at most `most`. The caller runs that many frames
  // without drawing or presenting them, and the pacing counts them as shown;
  // lateness beyond `most` is forgotten. Always 0 where nothing is paced.
  virtual int FramesToSkip(int most) = 0;
  // Before MediaInit: how the picture is scaled in the window.
  virtual void SetScaleMode(ScaleMode mode) = 0;
  // Before MediaInit: writes a line for every PresentFrame to `file` (when
  // it was shown, the CPU time it took, the frames skipped before it), for
  // measuring the pacing, until MediaEnd. The caller owns the file and looks
  // at whether the writes arrived; a media layer that presents nothing logs
  // nothing.
  virtual void LogFrames(std::FILE* file) = 0;
  // After a present, waits for the next frame's deadline; then takes in the
  // window's events. Non-zero once the window is being closed.
  virtual int PumpEvents() = 0;
  // Writes the back buffer as it stands as a PNG to `file`; false on
  // failure (LastError tells why). The caller owns the file, and puts it in
  // place or throws it away.
  virtual bool SaveScreenshot(std::FILE* file) = 0;

  // --- Drawing state and shapes -------------------------------------------
  // value is limited to 0..255.
  virtual void SetBlend(BlendMode mode, int value) = 0;
  virtual void SetBrightness(int r, int g, int b) = 0;
  // Covers x1 <= x < x2, y1 <= y < y2.
  virtual void DrawFilledBox(int x1, int y1, int x2, int y2, Color color) = 0;
  // Midpoint circle; radius 0 is one pixel, a negative radius draws nothing.
  virtual void DrawFilledCircle(int cx, int cy, int radius, Color color) = 0;

  // --- Images -------------------------------------------------------------
  // Pixels of this color become transparent in images loaded afterwards.
  virtual void SetTransparentColor(int r, int g, int b) = 0;
  // A handle, or -1.
  virtual int LoadImage(const char* path) = 0;
  // Cuts count cells of w x h, `across` to a row, into out[]; 0, or -1 on
  // failure (then every out[] is -1).
  virtual int LoadImageStrip(const char* path, int count, int across, int down, int w, int h,
                             int* out) = 0;
  // Draws a picture file onto the screen without keeping it; the next
  // PresentFrame shows it.
  virtual int ShowImageFile(const char* path, int x, int y, bool transparent) = 0;
  virtual void DrawImage(int x, int y, int image, bool transparent) = 0;
  // Top-left at (x - w/2, y - h/2), halves truncated.
  virtual void DrawImageCentered(int x, int y, double scale, double angle, int image,
                                 bool transparent, bool flip) = 0;

  // --- Text ---------------------------------------------------------------
  virtual void SetDefaultFontSize(int size) = 0;
  virtual void DrawText(int x, int y, const char* text, Color color) = 0;
  // face nullptr: the default face. size in pixels, thickness 0..10
  // (weight thickness x 100), type 2: anti-aliased.
  virtual int CreateFontToHandle(const char* face, int size, int thickness, int type) = 0;
  virtual void DrawTextWithFont(int x, int y, const char* text, Color color, int font) = 0;
  // Makes ready, ahead of its first draw, what drawing `text` with `font`
  // in `color` (opaque, at full brightness) needs: its glyphs and their
  // pictures in that color. Drawn later, the text costs no rasterising and
  // no allocation. For the game's fixed texts, once at start-up; it draws
  // nothing.
  virtual void PrepareText(int font, const char* text, Color color) = 0;

  // --- Sound --------------------------------------------------------------
  // WAV or Ogg Vorbis; up to `buffers` copies sound at once.
  virtual int LoadSound(const char* path, int buffers) = 0;
  // Always from the start.
  virtual void PlaySound(int sound, PlayMode mode) = 0;
  // From `milliseconds` in (a looping sound wraps round to its loop start
  // as it would have played; a sound played once that is over by then stays
  // silent). A media layer that cannot starts it from the start.
  virtual void PlaySoundFrom(int sound, PlayMode mode, int milliseconds) {
    (void)milliseconds;
    PlaySound(sound, mode);
  }
  virtual void StopSound(int sound) = 0;
  // >= 255 full, <= 0 silent, else 10*log10(v/255) dB.
  virtual void SetSoundVolume(int volume, int sound) = 0;
  virtual void SetSoundLoopStart(int milliseconds, int sound) = 0;

  // --- Input --------------------------------------------------------------
  // One flag per key code, non-zero = down. A key pressed and released since
  // the last read reads as down once.
  virtual void ReadKeyboard(std::uint8_t keys[256]) = 0;
  // Pad 1: bit 0 down, 1 left, 2 right, 3 up, buttons from bit 4. 0 = no pad.
  virtual std::uint32_t ReadPad() = 0;
  // The last press of the main mouse button on the picture since the last
  // read: true with where, in the picture's pixels. The game never reads it
  // (a replay's viewer does); a media layer without a mouse has none.
  virtual bool ReadClick(int& x, int& y) {
    (void)x;
    (void)y;
    return false;
  }
  // Where a replay's viewer stands, after each picture it shows: the frame,
  // the last one, whether it plays and at what speed ("x1"). The page's own
  // controls follow it (a click on the picture's bar seeks); elsewhere the
  // picture's strip says the same and nothing is done.
  virtual void ShowViewerPlace(std::int32_t frame, std::int32_t last, bool playing,
                               const char* speed) {
    (void)frame;
    (void)last;
    (void)playing;
    (void)speed;
  }

  // --- Closing ------------------------------------------------------------
  // A flag kept outside the media layer (a signal handler sets it) that
  // closes the game as the window's close button does: once it is non-zero,
  // PumpEvents returns non-zero and waits no more. nullptr: none.
  void SetCloseRequest(const volatile std::sig_atomic_t* flag) { closeRequest_ = flag; }
  bool CloseRequested() const { return closeRequest_ != nullptr && *closeRequest_ != 0; }

 protected:
  const volatile std::sig_atomic_t* CloseRequest() const { return closeRequest_; }

 private:
  const volatile std::sig_atomic_t* closeRequest_ = nullptr;
};

// printf-style text with a font; only the game's own constant formats.
void DrawFormattedText(Media& media, int x, int y, Color color, int font, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

}  // namespace hb
