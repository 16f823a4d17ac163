#include "media_sdl/sdl_sound.h"

#ifdef __linux__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "system/files.h"

namespace hb::sdl {

namespace {

constexpr int kFrequency = 44100;
constexpr int kChunkFrames = 1024;

// A file SDL_mixer could play: RIFF/WAVE or Ogg. Used only when no mixer
// could be opened at all, so that the handle exists and plays nothing.
bool LooksLikeSound(const char* path) {
  std::FILE* file = OpenFile(path, "r");
  if (file == nullptr) return false;
  unsigned char head[12] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
    return true;
  return got >= 4 && std::memcmp(head, "OggS", 4) == 0;
}

#ifdef __linux__
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA prints its own complaints on stderr while SDL looks for a device (a
// screenful without a sound card); the game says in one line what came of
// it instead. SDL loads the same library, so its handler is ours.
void QuietAlsa() {
#ifdef __linux__
  static void* const alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  const auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&IgnoreAlsaError);
#endif
}

}  // namespace

double VolumeAmplitude(int volume) {
  if (volume >= 255) return 1.0;
  if (volume <= 0) return 0.0;
  return std::sqrt(static_cast<double>(volume) / 255.0);
}

bool Sound::TryOpen() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // allowedChanges 0: SDL converts to whatever the device wants, so our
  // PCM and the hook always see signed 16-bit stereo at 44.1 kHz.
  if (Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, 2, kChunkFrames, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void Sound::Open(bool silent) {
  if (open_) return;
  bool ok = false;
  if (!silent) {
    QuietAlsa();
    ok = TryOpen();
    if (!ok) {
      const char* cause = SDL_GetError();
      std::fprintf(stderr, "hatakebuster: no sound device (%s): the game plays without sound\n",
                   cause != nullptr && *cause != '\0' ? cause : "none found");
    }
  }
  if (!ok) {
    // No sound device (or none wanted): the dummy driver consumes the mix
    // silently, so every sound still loads and "plays".
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    ok = TryOpen();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (!ok) return;  // still nothing: handles come from a look at the file
  subsystem_ = true;
  open_ = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  driver_ = driver != nullptr ? driver : "";
  Uint16 format = 0;
  Mix_QuerySpec(&frequency_, &format, &channels_);
  Mix_Init(MIX_INIT_OGG);
  // SDL_mixer's channels stay unused: its 16-bit sums would clip.
  Mix_AllocateChannels(0);
  channels_ = std::clamp(channels_, 1, Limiter::kMaxChannels);
  limiter_.Reset(channels_, frequency_);
  Mix_HookMusic(&Sound::MixVoices, this);
}

void Sound::Close() {
  if (open_) {
    Mix_HookMusic(nullptr, nullptr);
    Mix_HaltChannel(-1);
  }
  for (auto& entry : entries_) {
    if (entry->chunk != nullptr) Mix_FreeChunk(entry->chunk);
  }
  entries_.clear();
  waiting_ = 0;
  if (open_) {
    Mix_CloseAudio();
    Mix_Quit();
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
  subsystem_ = false;
}

Sound::Entry* Sound::Find(int sound) {
  if (sound < 0 || static_cast<std::size_t>(sound) >= entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(sound)].get();
}

int Sound::Load(const char* path, int buffers) {
  if (path == nullptr) return -1;
  auto entry = std::make_unique<Entry>();
  entry->copies = std::clamp(buffers, 1, kMaxCopies);
  if (SoundComesLater(path)) {
    entry->later = path;
    ++waiting_;
  } else if (heard()) {
    entry->chunk = Mix_LoadWAV(path);  // WAV or Ogg, decoded whole
    if (entry->chunk == nullptr) return -1;
  } else if (open_) {
    // Never heard: opened as music, which reads what tells its kind and
    // format (for Ogg Vorbis its headers) and decodes nothing.
    Mix_Music* music = Mix_LoadMUS(path);
    if (music == nullptr) return -1;
    Mix_FreeMusic(music);
  } else if (!LooksLikeSound(path)) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(std::move(entry));
  return static_cast<int>(entries_.size()) - 1;
}

void Sound::TakeArrivals() {
  if (waiting_ == 0) return;
  for (auto& entry : entries_) {
    if (entry->later.empty() || !SoundHasCome(entry->later.c_str())) continue;
    Mix_Chunk* chunk = nullptr;
    if (heard()) {
      chunk = Mix_LoadWAV(entry->later.c_str());
      if (chunk == nullptr) {
        std::fprintf(stderr, "hatakebuster: %s: the sound was not loaded (%s)\n",
                     entry->later.c_str(), SDL_GetError());
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entry->chunk = chunk;
    entry->later.clear();
    --waiting_;
  }
}

void Sound::Play(int sound, PlayMode mode, int milliseconds) {
  Entry* entry = Find(sound);
  if (entry == nullptr || (entry->chunk == nullptr && entry->later.empty())) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t position = 0;
  if (entry->chunk != nullptr && milliseconds > 0) {
    const std::size_t total =
        entry->chunk->alen / (sizeof(Sint16) * static_cast<std::size_t>(channels_));
    const std::size_t loopStart = entry->loopStart < total ? entry->loopStart : 0;
    position =
        static_cast<std::size_t>(static_cast<std::int64_t>(milliseconds) * frequency_ / 1000);
    if (position >= total) {
      if (mode != PlayMode::Loop || total == loopStart) return;
      position = loopStart + (position - total) % (total - loopStart);
    }
  }
  // Choose a slot: a free one, else the copy that started first.
  int chosen = -1;
  for (int i = 0; i < entry->copies && chosen < 0; ++i) {
    if (!entry->slots[i].voice) chosen = i;
  }
  if (chosen < 0) {
    chosen = 0;
    for (int i = 1; i < entry->copies; ++i) {
      if (entry->slots[i].started < entry->slots[chosen].started) chosen = i;
    }
  }
  Slot& slot = entry->slots[chosen];
  slot.started = ++plays_;
  slot.position = position;
  slot.loop = mode == PlayMode::Loop;
  slot.voice = true;
}

void Sound::Stop(int sound) {
  Entry* entry = Find(sound);
  if (entry == nullptr || (entry->chunk == nullptr && entry->later.empty())) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < entry->copies; ++i) entry->slots[i].voice = false;
}

void Sound::SetVolume(int volume, int sound) {
  Entry* entry = Find(sound);
  if (entry == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  entry->volume = volume;
  entry->gain = static_cast<float>(VolumeAmplitude(volume));
}

void Sound::SetLoopStart(int milliseconds, int sound) {
  Entry* entry = Find(sound);
  if (entry == nullptr) return;
  const std::int64_t frame =
      static_cast<std::int64_t>(std::max(milliseconds, 0)) * frequency_ / 1000;
  std::lock_guard<std::mutex> lock(mutex_);
  entry->loopStart = static_cast<std::size_t>(frame);
}

Sound::LimiterCounts Sound::Counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return LimiterCounts{limiter_.framesOut(), limiter_.framesLimited()};
}

void Sound::MixVoices(void* self, Uint8* stream, int length) {
  // SDL_mixer hands the hook a silent buffer; the hook writes the whole mix.
  auto* sound = static_cast<Sound*>(self);
  const int frameBytes = static_cast<int>(sizeof(Sint16)) * sound->channels_;
  sound->MixVoices(reinterpret_cast<Sint16*>(stream), length / frameBytes);
}

void Sound::MixVoices(Sint16* out, int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t channels = static_cast<std::size_t>(channels_);
  for (int done = 0; done < frames; done += kBlockFrames) {
    const int block = std::min(kBlockFrames, frames - done);
    std::fill_n(mix_, static_cast<std::size_t>(block) * channels, 0.0f);
    for (auto& entry : entries_) {
      if (entry->chunk == nullptr) continue;
      const auto* pcm = reinterpret_cast<const Sint16*>(entry->chunk->abuf);
      const std::size_t total = entry->chunk->alen / (sizeof(Sint16) * channels);
      const std::size_t loopStart = entry->loopStart < total ? entry->loopStart : 0;
      const float gain = entry->gain;
      for (int s = 0; s < entry->copies; ++s) {
        Slot& slot = entry->slots[s];
        if (!slot.voice) continue;
        std::size_t position = slot.position;
        for (int f = 0; f < block; ++f) {
          if (position >= total) {
            if (!slot.loop || total == 0) {
              slot.voice = false;
              break;
            }
            position = loopStart;
          }
          if (gain > 0.0f) {
            float* o = mix_ + static_cast<std::size_t>(f) * channels;
            const Sint16* in = pcm + position * channels;
            for (std::size_t c = 0; c < channels; ++c) o[c] += static_cast<float>(in[c]) * gain;
          }
          ++position;
        }
        slot.position = position;
      }
    }
    limiter_.Process(mix_, out + static_cast<std::size_t>(done) * channels, block);
  }
}

Limiter::Limiter(int channels, int frequency) { Reset(channels, frequency); }

void Limiter::Reset(int channels, int frequency) {
  channels_ = std::clamp(channels, 1, kMaxChannels);
  release_ = 1.0 - std::exp(-1.0 / (kReleaseSeconds * std::max(frequency, 1)));
  position_ = 0;
  needy_ = 0;
  held_ = 1.0;
  heldSum_ = kLookahead;
  std::fill(std::begin(delay_), std::end(delay_), 0.0f);
  std::fill(std::begin(need_), std::end(need_), 1.0f);
  std::fill(std::begin(heldRing_), std::end(heldRing_), 1.0);
  framesOut_ = 0;
  framesLimited_ = 0;
}

void Limiter::Process(const float* in, Sint16* out, int frames) {
  constexpr float kTop = kCeiling * 32767.0f;
  // Within a millionth of 1 the gain is 1: the release never quite gets there.
  constexpr double kUnity = 1.0 - 1e-6;
  const int channels = channels_;
  // The running sum is summed afresh once a call, so rounding cannot creep.
  heldSum_ = 0.0;
  for (double held : heldRing_) heldSum_ += held;
  for (int f = 0; f < frames; ++f) {
    const float* frame = in + static_cast<std::ptrdiff_t>(f) * channels;
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(frame[c]));
    const float need = peak > kTop ? kTop / peak : 1.0f;

    // The newest frame takes the ring slot of the oldest. The lowest need in
    // the ring (the look-ahead) caps the held gain, which otherwise recovers.
    std::copy_n(frame, channels, delay_ + position_ * channels);
    needy_ += (need < 1.0f ? 1 : 0) - (need_[position_] < 1.0f ? 1 : 0);
    need_[position_] = need;
    float lowest = 1.0f;
    if (needy_ > 0) {
      for (float n : need_) lowest = std::min(lowest, n);
    }
    held_ = std::min(static_cast<double>(lowest), held_ + (1.0 - held_) * release_);
    if (held_ > kUnity) held_ = 1.0;
    heldSum_ += held_ - heldRing_[position_];
    heldRing_[position_] = held_;
    position_ = (position_ + 1) % kLookahead;

    // Out goes the oldest frame, with the mean of the held gains of the
    // kLookahead frames that arrived since it did. Each of those gains was
    // capped by a look-ahead that held this frame's need, so their mean is
    // within it too: the frame leaves at the ceiling at most.
    const float* leaving = delay_ + position_ * channels;
    const double gain = heldSum_ / kLookahead > kUnity ? 1.0 : heldSum_ / kLookahead;
    Sint16* o = out + static_cast<std::ptrdiff_t>(f) * channels;
    for (int c = 0; c < channels; ++c) {
      const float v = gain == 1.0 ? leaving[c] : static_cast<float>(leaving[c] * gain);
      o[c] = static_cast<Sint16>(std::lrintf(std::clamp(v, -kTop, kTop)));
    }
    ++framesOut_;
    if (gain < 1.0) ++framesLimited_;
  }
}

}  // namespace hb::sdl
