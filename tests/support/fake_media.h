// A media layer that draws nothing and remembers every call as one line of
// text, so tests can see what the game drew, played and loaded, in order.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "media/media.h"

namespace hb::testing {

// Formats calls on the media layer into text through Note, which appends them to `log` in call
// order. The loaders also take a number from one shared counter, so a test can follow a handle
// from the line that loaded it to the lines that use it. Tests set the public flags before running
// the game code, then ask Calls or Has what happened. Queries such as FramesToSkip, PumpEvents and
// ReadKeyboard leave no line.
class FakeMedia : public Media {
 public:
  std::vector<std::string> log;
  // Shared by images, strip cells, fonts and sounds: an image loaded first gets 0 and a font
  // loaded next gets 1. A failed load does not advance it.
  int nextHandle = 0;
  bool failLoads = false;  // every load returns -1
  bool initFails = false;
  int framesBehind = 0;  // what FramesToSkip reports after every present

  // The handle counter and the flags keep their values, so loads after a Clear go on numbering
  // from where they were.
  void Clear() { log.clear(); }
  // The calls whose line starts with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      // A line shorter than `prefix` compares unequal, and an empty prefix matches every line.
      // "image" also picks up "imagec" lines, and "clear" picks up "clearcolor".
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
  }
  // The whole line must match, arguments included.
  bool Has(const std::string& line) const {
    for (const std::string& l : log) {
      if (l == line) return true;
    }
    return false;
  }

  bool AskYesNo(const char* text, const char* caption) override {
    Note("ask %s|%s", text, caption);
    return false;
  }
  void ChangeWindowMode(bool windowed) override { Note("windowmode %d", windowed ? 1 : 0); }
  void SetWindowScale(double h, double v) override { Note("scale %.1f %.1f", h, v); }
  void SetWindowTitle(const char* title) override { Note("title %s", title); }
  void SetRunWhileInactive(bool run) override { Note("runinactive %d", run ? 1 : 0); }
  void SetWindowIcon(const char* path) override { Note("icon %s", path); }
  int MediaInit() override {
    Note("init");
    return initFails ? -1 : 0;
  }
  const char* LastError() const override { return "fake media"; }
  void MediaEnd() override { Note("end"); }
  void SetClearColor(int r, int g, int b) override { Note("clearcolor %d %d %d", r, g, b); }
  void ClearScreen() override { Note("clear"); }
  void PresentFrame() override { Note("present"); }
  // `framesBehind` is not used up: with 3 behind and `most` 2, this returns 2 on every call until
  // the test changes the field.
  int FramesToSkip(int most) override { return framesBehind < most ? framesBehind : most; }
  void SetScaleMode(ScaleMode mode) override { Note("scalemode %d", static_cast<int>(mode)); }
  void LogFrames(std::FILE*) override { Note("logframes"); }
  int PumpEvents() override { return CloseRequested() ? 1 : 0; }
  bool SaveScreenshot(std::FILE* file) override {
    Note("screenshot");
    return std::fputs("picture", file) >= 0;
  }
  void SetBlend(BlendMode mode, int value) override {
    Note("blend %d %d", static_cast<int>(mode), value);
  }
  void SetBrightness(int r, int g, int b) override { Note("bright %d %d %d", r, g, b); }
  void DrawFilledBox(int x1, int y1, int x2, int y2, Color c) override {
    Note("box %d %d %d %d %06X", x1, y1, x2, y2, c);
  }
  void DrawFilledCircle(int cx, int cy, int r, Color c) override {
    Note("circle %d %d %d %06X", cx, cy, r, c);
  }
  void SetTransparentColor(int r, int g, int b) override { Note("key %d %d %d", r, g, b); }
  int LoadImage(const char* path) override { return Load("image", path); }
  int LoadImageStrip(const char* path, int count, int, int, int, int, int* out) override {
    // Each cell takes its own handle and log line: 3 cells with the counter at 5 fill `out` with
    // 5, 6, 7. When loads fail, every cell gets -1.
    for (int i = 0; i < count; ++i) out[i] = Load("strip", path);
    return failLoads ? -1 : 0;
  }
  // Takes no handle and returns 0 even when `failLoads` is set.
  int ShowImageFile(const char* path, int x, int y, bool t) override {
    Note("show %s %d %d %d", path, x, y, t ? 1 : 0);
    return 0;
  }
  void DrawImage(int x, int y, int image, bool t) override {
    Note("image %d %d %d %d", x, y, image, t ? 1 : 0);
  }
  // The two doubles and the last flag are not logged, so calls differing only in those give equal
  // lines.
  void DrawImageCentered(int x, int y, double, double, int image, bool t, bool) override {
    Note("imagec %d %d %d %d", x, y, image, t ? 1 : 0);
  }
  void SetDefaultFontSize(int size) override { Note("fontsize %d", size); }
  void DrawText(int x, int y, const char* text, Color c) override {
    Note("deftext %d %d %06X %s", x, y, c, text);
  }
  int CreateFontToHandle(const char* face, int size, int thick, int type) override {
    const int h = failLoads ? -1 : nextHandle++;
    // A null `face` must be replaced here, since printf's %s needs a real string.
    Note("font %s %d %d %d -> %d", face ? face : "(default)", size, thick, type, h);
    return h;
  }
  void DrawTextWithFont(int x, int y, const char* text, Color c, int font) override {
    Note("text %d %d %06X %d %s", x, y, c, font, text);
  }
  // Draws nothing, so it is not logged.
  void PrepareText(int, const char*, Color) override {}
  int LoadSound(const char* path, int buffers) override {
    const int h = failLoads ? -1 : nextHandle++;
    Note("sound %s %d -> %d", path, buffers, h);
    return h;
  }
  void PlaySound(int sound, PlayMode mode) override {
    Note("play %d %d", sound, static_cast<int>(mode));
  }
  void PlaySoundFrom(int sound, PlayMode mode, int ms) override {
    // Begins like PlaySound's line, so a prefix search finds both, but Has with the plain line
    // finds only PlaySound.
    Note("play %d %d from %d", sound, static_cast<int>(mode), ms);
  }
  void StopSound(int sound) override { Note("stop %d", sound); }
  // The handle is logged first, against the parameter order: volume 80 on sound 101 gives "volume
  // 101 80".
  void SetSoundVolume(int volume, int sound) override { Note("volume %d %d", sound, volume); }
  void SetSoundLoopStart(int ms, int sound) override { Note("loopstart %d %d", sound, ms); }
  void ReadKeyboard(std::uint8_t keys[256]) override {
    for (int i = 0; i < 256; ++i) keys[i] = 0;
  }
  std::uint32_t ReadPad() override { return 0; }

 private:
  int Load(const char* what, const char* path) {
    const int h = failLoads ? -1 : nextHandle++;
    Note("%s %s -> %d", what, path, h);
    return h;
  }
  // The format is argument 2 for the attribute because the hidden `this` counts as 1.
  [[gnu::format(printf, 2, 3)]] void Note(const char* format, ...) {
    char line[512];
    std::va_list args;
    va_start(args, format);
    // Lines are cut at 511 characters, so longer texts that differ only beyond that log the same.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log.emplace_back(line);
  }
};

}  // namespace hb::testing
