// A media layer that shows, plays and reads nothing: every load gives a
// fresh handle, every drawing and sound call is ignored, the keyboard and pad
// stay up and the window closes only when asked to (SetCloseRequest). It
// serves runs that keep no picture (headless replays, benchmarks and tests of
// the rules).
#pragma once

#include "media/media.h"

namespace hb {

class NullMedia : public Media {
 public:
  bool AskYesNo(const char*, const char*) override { return false; }
  void ChangeWindowMode(bool) override {}
  void SetWindowScale(double, double) override {}
  void SetWindowTitle(const char*) override {}
  void SetRunWhileInactive(bool) override {}
  void SetWindowIcon(const char*) override {}
  int MediaInit() override { return 0; }
  const char* LastError() const override { return ""; }
  void MediaEnd() override {}

  void SetClearColor(int, int, int) override {}
  void ClearScreen() override {}
  void PresentFrame() override {}
  int FramesToSkip(int) override { return 0; }
  void SetScaleMode(ScaleMode) override {}
  void LogFrames(std::FILE*) override {}
  int PumpEvents() override { return CloseRequested() ? 1 : 0; }
  bool SaveScreenshot(std::FILE*) override { return false; }

  void SetBlend(BlendMode, int) override {}
  void SetBrightness(int, int, int) override {}
  void DrawFilledBox(int, int, int, int, Color) override {}
  void DrawFilledCircle(int, int, int, Color) override {}

  void SetTransparentColor(int, int, int) override {}
  int LoadImage(const char*) override { return nextHandle_++; }
  int LoadImageStrip(const char*, int count, int, int, int, int, int* out) override;
  int ShowImageFile(const char*, int, int, bool) override { return 0; }
  void DrawImage(int, int, int, bool) override {}
  void DrawImageCentered(int, int, double, double, int, bool, bool) override {}

  void SetDefaultFontSize(int) override {}
  void DrawText(int, int, const char*, Color) override {}
  int CreateFontToHandle(const char*, int, int, int) override { return nextHandle_++; }
  void DrawTextWithFont(int, int, const char*, Color, int) override {}
  void PrepareText(int, const char*, Color) override {}

  int LoadSound(const char*, int) override { return nextHandle_++; }
  void PlaySound(int, PlayMode) override {}
  void StopSound(int) override {}
  void SetSoundVolume(int, int) override {}
  void SetSoundLoopStart(int, int) override {}

  void ReadKeyboard(std::uint8_t keys[256]) override;
  std::uint32_t ReadPad() override { return 0; }

 private:
  int nextHandle_ = 0;
};

}  // namespace hb
