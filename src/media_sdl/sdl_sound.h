// Sound for the SDL media layer. Every sound plays through our own voices,
// three (or `buffers`) per handle, mixed in a Mix_HookMusic callback over the
// fully decoded PCM: once (PlayMode::Back) or looping (PlayMode::Loop), where
// the jump to the loop start is sample-exact. A handle's copies share its
// slots: a play beyond the slots restarts the oldest copy. The voices are
// summed in floating point and the sum goes through a limiter before it
// becomes 16-bit samples, so however many sounds stack, nothing clips.
// (SDL_mixer's own channels would add up in 16 bits and clip before any
// post-mix step could see the peak.)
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

// The limiter on the final mix: a look-ahead peak limiter. Each frame's
// gain is the smallest gain any frame within the look-ahead needs to stay at
// the ceiling, smoothed by a moving average as long as the look-ahead, so the
// gain glides down before a peak arrives and no sample ever passes the
// ceiling; afterwards it recovers gently. Below the ceiling it passes the mix
// through untouched (gain exactly 1). Runs on the audio thread: it neither
// allocates nor locks.
class Limiter {
 public:
  static constexpr int kMaxChannels = 8;
  static constexpr int kLookahead = 64;      // frames: 1.5 ms at 44.1 kHz
  static constexpr float kCeiling = 0.891f;  // of full scale: -1 dBFS
  static constexpr double kReleaseSeconds = 0.06;

  explicit Limiter(int channels = 2, int frequency = 44100);
  // Forgets the past: silence in the look-ahead, gain 1.
  void Reset(int channels, int frequency);
  // Limits `frames` interleaved frames of `in` (16-bit scale) into
  // `out`, kLookahead - 1 frames late: the look-ahead holds the newest ones.
  void Process(const float* in, Sint16* out, int frames);

  int channels() const { return channels_; }
  // Frames written so far, and those of them written with a gain below 1.
  std::uint64_t framesOut() const { return framesOut_; }
  std::uint64_t framesLimited() const { return framesLimited_; }

 private:
  int channels_ = 2;
  double release_ = 0.0;  // share of the way back to gain 1 per frame
  int position_ = 0;      // ring slot of the oldest frame
  int needy_ = 0;         // frames in the ring that need a gain below 1
  double held_ = 1.0;     // the gain before smoothing
  double heldSum_ = 0.0;  // sum of the ring's held gains
  float delay_[kLookahead * kMaxChannels] = {};
  float need_[kLookahead] = {};
  double heldRing_[kLookahead] = {};
  std::uint64_t framesOut_ = 0;
  std::uint64_t framesLimited_ = 0;
};

// A sound whose file arrives while the game runs: in the page, the music,
// which the page fetches after the title shows. Never on the desktops. SoundComesLater: the file is
// one of those and has not arrived; SoundHasCome: it is there now.
bool SoundComesLater(const char* path);
bool SoundHasCome(const char* path);

class Sound {
 public:
  Sound() = default;
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;
  ~Sound() { Close(); }

  // Opens the mixer on the default device; without one, on SDL's "dummy"
  // driver (silent). `silent` goes straight to the dummy driver. On the
  // dummy driver nothing is ever heard, so sounds are only checked when
  // they load (SDL_mixer reads their headers) and never decoded: their
  // handles take every call and play nothing.
  void Open(bool silent);
  void Close();

  // A sound that comes later (SoundComesLater) gets its handle at once and
  // plays silently until its file has arrived.
  int Load(const char* path, int buffers);
  // Between frames: loads the sounds that have come since. A voice asked
  // for meanwhile starts from the beginning.
  void TakeArrivals();
  // From `milliseconds` in: a loop wraps round to its loop start, a sound
  // played once that is over by then is not started. A sound that has not
  // come yet starts from the beginning when it does.
  void Play(int sound, PlayMode mode, int milliseconds = 0);
  void Stop(int sound);
  void SetVolume(int volume, int sound);
  void SetLoopStart(int milliseconds, int sound);

  bool open() const { return open_; }
  // The driver the mixer opened on ("dummy" when nothing is heard).
  const std::string& driver() const { return driver_; }
  // Whether what is played is heard: sounds are decoded only then.
  bool heard() const { return open_ && SDL_strcasecmp(driver_.c_str(), "dummy") != 0; }

  // How much of the mix so far the limiter turned down: frames written to
  // the device, and those of them written with a gain below 1.
  struct LimiterCounts {
    std::uint64_t frames = 0;
    std::uint64_t limited = 0;
  };
  LimiterCounts Counts();

 private:
  static constexpr int kMaxCopies = 8;
  static constexpr int kBlockFrames = 256;  // mixed in float at a time
  struct Slot {
    std::uint64_t started = 0;  // play order, for "restart the oldest"
    bool voice = false;         // a voice is running in this slot
    bool loop = false;          // it starts again at the loop start
    std::size_t position = 0;   // its next frame
  };
  struct Entry {
    Mix_Chunk* chunk = nullptr;  // PCM in the device format; null if silent
    int copies = 0;
    int volume = 255;
    float gain = 1.0f;
    std::size_t loopStart = 0;  // frame
    std::string later;          // the file, while it has not come
    Slot slots[kMaxCopies];
  };

  Entry* Find(int sound);
  bool TryOpen();
  static void MixVoices(void* self, Uint8* stream, int length);
  void MixVoices(Sint16* out, int frames);

  bool open_ = false;
  bool subsystem_ = false;
  int frequency_ = 44100;
  int channels_ = 2;
  std::uint64_t plays_ = 0;
  int waiting_ = 0;  // sounds still to come
  std::string driver_;
  std::mutex mutex_;  // guards the voices and the limiter against the audio thread
  std::vector<std::unique_ptr<Entry>> entries_;
  Limiter limiter_;
  float mix_[kBlockFrames * Limiter::kMaxChannels] = {};
};

}  // namespace hb::sdl
