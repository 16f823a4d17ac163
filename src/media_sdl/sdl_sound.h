// Sound for the SDL media layer. Plays once (PlayMode::Back) through SDL_mixer
// channels, three (or `buffers`) per handle tagged as one channel group;
// loops (PlayMode::Loop) through our own voices mixed in a Mix_HookMusic
// callback over the fully decoded PCM, so the jump to the loop start is
// sample-exact. A handle's copies share its slots: a play beyond the slots
// restarts the oldest copy.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/media.h"

namespace hb::sdl {

// The amplitude factor of a volume: >= 255 is 1, <= 0 is 0, otherwise
// sqrt(v / 255), i.e. 10 * log10(v / 255) dB.
double VolumeAmplitude(int volume);

class Sound {
 public:
  Sound() = default;
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  ~Sound() { Close(); }

  // Opens the mixer on the default device; without one, on SDL's "dummy"
  // driver (silent). `silent` goes straight to the dummy driver.
  void Open(bool silent);
  void Close();

  int Load(const char* path, int buffers);
  void Play(int sound, PlayMode mode);
  void Stop(int sound);
  void SetVolume(int volume, int sound);
  void SetLoopStart(int milliseconds, int sound);

  bool open() const { return open_; }
  // The driver the mixer opened on ("dummy" when nothing is heard).
  const std::string& driver() const { return driver_; }

 private:
  static constexpr int kMaxCopies = 8;
  struct Slot {
    std::uint64_t started = 0;  // play order, for "restart the oldest"
    bool voice = false;         // a looping voice is running in this slot
    std::size_t position = 0;   // its next frame
  };
  struct Entry {
    Mix_Chunk* chunk = nullptr;  // PCM in the device format; null if silent
    int firstChannel = 0;
    int copies = 0;
    int volume = 255;
    float gain = 1.0f;
    std::size_t loopStart = 0;  // frame
    Slot slots[kMaxCopies];
  };

  Entry* Find(int sound);
  bool TryOpen();
  static void MixLoops(void* self, Uint8* stream, int length);
  void MixLoops(Sint16* out, int frames);

  bool open_ = false;
  bool subsystem_ = false;
  int frequency_ = 44100;
  int channels_ = 2;
  int mixerChannels_ = 0;
  std::uint64_t plays_ = 0;
  std::string driver_;
  std::mutex mutex_;  // guards the voices against the audio thread
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace hb::sdl
