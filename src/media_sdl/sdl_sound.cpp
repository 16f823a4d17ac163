#include "media_sdl/sdl_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hb::sdl {

namespace {

constexpr int kFrequency = 44100;
constexpr int kChunkFrames = 1024;

// A file SDL_mixer could play: RIFF/WAVE or Ogg. Used only when no mixer
// could be opened at all, so that the handle exists and plays nothing.
bool LooksLikeSound(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char head[12] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
    return true;
  return got >= 4 && std::memcmp(head, "OggS", 4) == 0;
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
  if (!silent) ok = TryOpen();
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
  Mix_AllocateChannels(0);
  mixerChannels_ = 0;
  Mix_HookMusic(&Sound::MixLoops, this);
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
  if (open_) {
    Mix_CloseAudio();
    Mix_Quit();
  }
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  open_ = false;
  subsystem_ = false;
  mixerChannels_ = 0;
}

Sound::Entry* Sound::Find(int sound) {
  if (sound < 0 || static_cast<std::size_t>(sound) >= entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(sound)].get();
}

int Sound::Load(const char* path, int buffers) {
  if (path == nullptr) return -1;
  auto entry = std::make_unique<Entry>();
  entry->copies = std::clamp(buffers, 1, kMaxCopies);
  if (open_) {
    entry->chunk = Mix_LoadWAV(path);  // WAV or Ogg, decoded whole
    if (entry->chunk == nullptr) return -1;
    entry->firstChannel = mixerChannels_;
    mixerChannels_ += entry->copies;
    Mix_AllocateChannels(mixerChannels_);
    const int tag = static_cast<int>(entries_.size());
    Mix_GroupChannels(entry->firstChannel, mixerChannels_ - 1, tag);
    for (int i = 0; i < entry->copies; ++i) Mix_Volume(entry->firstChannel + i, MIX_MAX_VOLUME);
  } else if (!LooksLikeSound(path)) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(std::move(entry));
  return static_cast<int>(entries_.size()) - 1;
}

void Sound::Play(int sound, PlayMode mode) {
  Entry* entry = Find(sound);
  if (entry == nullptr || entry->chunk == nullptr) return;
  // Choose a slot: a free one, else the copy that started first.
  int chosen = -1;
  for (int i = 0; i < entry->copies && chosen < 0; ++i) {
    if (!entry->slots[i].voice && Mix_Playing(entry->firstChannel + i) == 0) chosen = i;
  }
  if (chosen < 0) {
    chosen = 0;
    for (int i = 1; i < entry->copies; ++i) {
      if (entry->slots[i].started < entry->slots[chosen].started) chosen = i;
    }
  }
  const int channel = entry->firstChannel + chosen;
  Slot& slot = entry->slots[chosen];
  // Mixer calls take the audio device lock; never hold ours around them.
  Mix_HaltChannel(channel);
  slot.started = ++plays_;
  if (mode == PlayMode::Loop) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.position = 0;
    slot.voice = true;
  } else {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.voice = false;
    }
    Mix_PlayChannel(channel, entry->chunk, 0);
  }
}

void Sound::Stop(int sound) {
  Entry* entry = Find(sound);
  if (entry == nullptr || entry->chunk == nullptr) return;
  Mix_HaltGroup(sound);
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < entry->copies; ++i) entry->slots[i].voice = false;
}

void Sound::SetVolume(int volume, int sound) {
  Entry* entry = Find(sound);
  if (entry == nullptr) return;
  const double amplitude = VolumeAmplitude(volume);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->volume = volume;
    entry->gain = static_cast<float>(amplitude);
  }
  if (entry->chunk == nullptr) return;
  const int mixVolume = static_cast<int>(std::lround(amplitude * MIX_MAX_VOLUME));
  for (int i = 0; i < entry->copies; ++i) Mix_Volume(entry->firstChannel + i, mixVolume);
}

void Sound::SetLoopStart(int milliseconds, int sound) {
  Entry* entry = Find(sound);
  if (entry == nullptr) return;
  const std::int64_t frame =
      static_cast<std::int64_t>(std::max(milliseconds, 0)) * frequency_ / 1000;
  std::lock_guard<std::mutex> lock(mutex_);
  entry->loopStart = static_cast<std::size_t>(frame);
}

void Sound::MixLoops(void* self, Uint8* stream, int length) {
  // SDL_mixer hands the hook a silent buffer and mixes its channels on top.
  auto* sound = static_cast<Sound*>(self);
  const int frameBytes = static_cast<int>(sizeof(Sint16)) * sound->channels_;
  sound->MixLoops(reinterpret_cast<Sint16*>(stream), length / frameBytes);
}

void Sound::MixLoops(Sint16* out, int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t channels = static_cast<std::size_t>(channels_);
  for (auto& entry : entries_) {
    if (entry->chunk == nullptr) continue;
    const auto* pcm = reinterpret_cast<const Sint16*>(entry->chunk->abuf);
    const std::size_t total = entry->chunk->alen / (sizeof(Sint16) * channels);
    if (total == 0) continue;
    const std::size_t loopStart = entry->loopStart < total ? entry->loopStart : 0;
    const float gain = entry->gain;
    for (int s = 0; s < entry->copies; ++s) {
      Slot& slot = entry->slots[s];
      if (!slot.voice) continue;
      std::size_t position = slot.position;
      for (int f = 0; f < frames; ++f) {
        if (position >= total) position = loopStart;
        if (gain > 0.0f) {
          Sint16* o = out + static_cast<std::size_t>(f) * channels;
          const Sint16* in = pcm + position * channels;
          for (std::size_t c = 0; c < channels; ++c) {
            const int sample = gain >= 1.0f ? in[c] : static_cast<int>(std::lrintf(in[c] * gain));
            o[c] = static_cast<Sint16>(std::clamp(o[c] + sample, -32768, 32767));
          }
        }
        ++position;
      }
      slot.position = position;
    }
  }
}

}  // namespace hb::sdl
