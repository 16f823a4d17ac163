// The generated sounds: every effect decodes with a sensible length; the
// mix is staged by loudness with headroom under the game's limiter, every
// hit's zone can be heard, and the music loops seamlessly at its loop start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "asset_files.h"
#include "game/asset_catalogue.h"
#include "game/asset_manifest.h"
#include "loudness.h"
#include "media_sdl/sdl_sound.h"

namespace hb_assets_test {
namespace {

constexpr long kRate = 44100;

float PeakOf(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  float p = 0;
  for (std::size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::abs(v[i]));
  return p;
}

// Where the game finds a sound.
std::filesystem::path SoundPath(hb::SoundId sound) {
  return BuildDir() / hb::kSoundFiles[sound].path;
}

struct EffectCase {
  hb::SoundId sound;
  double minSeconds, maxSeconds;
};

// Hit sounds (jingles 3 and 4, ドン, バチャ) must be short: they repeat quickly.
// The confirm sound is the one WAV file and has a test of its own.
const EffectCase kEffects[] = {
    {hb::sndCursor, 0.02, 0.3}, {hb::sndCancel, 0.1, 0.8},  {hb::sndJingle1, 0.5, 2.5},
    {hb::sndJingle2, 0.4, 2.0}, {hb::sndJingle3, 0.1, 0.6}, {hb::sndJingle4, 0.1, 0.6},
    {hb::sndFire, 0.2, 1.2},    {hb::sndRail, 0.05, 0.5},   {hb::sndDon, 0.1, 0.7},
    {hb::sndSplash, 0.1, 0.8},  {hb::sndWhistle, 0.3, 2.0},
};

TEST(Effects, DecodeWithSaneLengthAndAreHeard) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(hb::kSoundFiles[c.sound].path);
    const Decoded d = DecodeOgg(SoundPath(c.sound));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, kRate);
    const double seconds = static_cast<double>(d.samples.size()) / kRate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    EXPECT_GT(PeakOf(d.samples), 0.1f);
  }
}

TEST(Effects, ConfirmSoundIsSixteenBitPcmWav) {
  SDL_AudioSpec wav;
  Uint8* buffer = nullptr;
  Uint32 bytes = 0;
  const std::string file = SoundPath(hb::sndConfirm).string();
  ASSERT_NE(SDL_LoadWAV(file.c_str(), &wav, &buffer, &bytes), nullptr) << SDL_GetError();
  EXPECT_EQ(wav.format, AUDIO_S16LSB);
  EXPECT_EQ(wav.freq, kRate);
  const std::size_t count = bytes / 2 / wav.channels;
  EXPECT_GT(count, static_cast<std::size_t>(kRate / 20));
  EXPECT_LT(count, static_cast<std::size_t>(kRate));
  int peak = 0;
  const auto* s = reinterpret_cast<const Sint16*>(buffer);
  for (std::size_t i = 0; i < bytes / 2; ++i)
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  SDL_FreeWAV(buffer);
  EXPECT_GT(peak, 3300);  // heard
  EXPECT_LT(peak, 32767);
}

struct TrackCase {
  hb::SoundId sound;
  long loopStartMs;  // where the game loops it
};

const TrackCase kTracks[] = {{hb::bgmTitle, hb::kBgmTitleLoopStartMs},
                             {hb::bgmPlay, hb::kBgmPlayLoopStartMs}};

TEST(Sounds, EverySoundTheGameLoadsIsChecked) {
  bool checked[hb::kSoundCount] = {};
  for (const EffectCase& c : kEffects) checked[c.sound] = true;
  checked[hb::sndConfirm] = true;
  for (const TrackCase& t : kTracks) checked[t.sound] = true;
  for (int sound = 0; sound < hb::kSoundCount; ++sound) {
    EXPECT_TRUE(checked[sound]) << hb::kSoundFiles[sound].path << " has no case";
  }
}

// A DC offset is headroom lost: every file's mean is within 0.001 of full
// scale of zero.
TEST(Sounds, CarryNoDcOffset) {
  for (int sound = 0; sound < hb::kSoundCount; ++sound) {
    const std::filesystem::path file = SoundPath(static_cast<hb::SoundId>(sound));
    SCOPED_TRACE(file.string());
    double sum = 0.0;
    std::size_t count = 0;
    if (file.extension() == ".wav") {
      SDL_AudioSpec wav;
      Uint8* buffer = nullptr;
      Uint32 bytes = 0;
      ASSERT_NE(SDL_LoadWAV(file.string().c_str(), &wav, &buffer, &bytes), nullptr)
          << SDL_GetError();
      ASSERT_EQ(wav.format, AUDIO_S16LSB);
      const auto* s = reinterpret_cast<const Sint16*>(buffer);
      count = bytes / 2;
      for (std::size_t i = 0; i < count; ++i) sum += s[i] / 32768.0;
      SDL_FreeWAV(buffer);
    } else {
      const Decoded d = DecodeOgg(file);
      ASSERT_TRUE(d.ok);
      count = d.samples.size();
      for (float x : d.samples) sum += x;
    }
    ASSERT_GT(count, 0u);
    EXPECT_LE(std::abs(sum / static_cast<double>(count)), 0.001);
  }
}

TEST(Music, LengthIsOpeningPlusLoopOfTwentyToFortySeconds) {
  for (const TrackCase& t : kTracks) {
    SCOPED_TRACE(hb::kSoundFiles[t.sound].path);
    const Decoded d = DecodeOgg(SoundPath(t.sound));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, kRate);
    const std::int64_t loopStart = std::int64_t{t.loopStartMs} * kRate / 1000;
    EXPECT_EQ(d.tags.at("LOOPSTART"), std::to_string(loopStart));
    const std::int64_t loopLength = std::stoll(d.tags.at("LOOPLENGTH"));
    EXPECT_GE(loopLength, 20 * kRate);
    EXPECT_LE(loopLength, 40 * kRate);
    // The decoded end is where the game jumps back, so it must be exact.
    EXPECT_EQ(d.pcmTotal, loopStart + loopLength);
    EXPECT_EQ(static_cast<std::int64_t>(d.samples.size()), loopStart + loopLength);
    EXPECT_GT(PeakOf(d.samples), 0.1f);
  }
}

TEST(Music, LoopEndJoinsTheLoopStartWithoutAClick) {
  for (const TrackCase& t : kTracks) {
    SCOPED_TRACE(hb::kSoundFiles[t.sound].path);
    const Decoded d = DecodeOgg(SoundPath(t.sound));
    ASSERT_TRUE(d.ok);
    const std::size_t loopStart = static_cast<std::size_t>(t.loopStartMs * kRate / 1000);
    ASSERT_GT(d.samples.size(), loopStart + 2 * kRate);
    const std::vector<float>& x = d.samples;
    // The typical step between neighbouring samples within 10 ms on both
    // sides of the seam: the median, so hi-hat noise does not inflate it.
    std::vector<float> steps;
    const std::size_t span = kRate / 100;
    for (std::size_t i = x.size() - span; i + 1 < x.size(); ++i)
      steps.push_back(std::abs(x[i + 1] - x[i]));
    for (std::size_t i = loopStart; i < loopStart + span; ++i)
      steps.push_back(std::abs(x[i + 1] - x[i]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    const float typical = steps[steps.size() / 2];
    const float seam = std::abs(x[loopStart] - x.back());
    EXPECT_LE(seam, typical) << "seam step " << seam << ", typical " << typical;
    // And the music is actually playing there, so the check means something.
    const std::size_t near = kRate / 10;
    EXPECT_GT(PeakOf(x, x.size() - near), 0.1f);
    EXPECT_GT(PeakOf(x, loopStart, loopStart + near), 0.1f);
  }
}

// The first channel of any sound the game loads, WAV or Ogg, full scale 1.
std::vector<float> Samples(hb::SoundId sound) {
  const std::filesystem::path file = SoundPath(sound);
  if (file.extension() != ".wav") return DecodeOgg(file).samples;
  SDL_AudioSpec wav;
  Uint8* buffer = nullptr;
  Uint32 bytes = 0;
  std::vector<float> x;
  if (SDL_LoadWAV(file.string().c_str(), &wav, &buffer, &bytes) == nullptr) return x;
  const auto* s = reinterpret_cast<const Sint16*>(buffer);
  for (Uint32 i = 0; i < bytes / 2; i += wav.channels)
    x.push_back(static_cast<float>(s[i]) / 32768);
  SDL_FreeWAV(buffer);
  return x;
}

// A track's amplitude in the game at full settings: its base volume by the
// volume rule.
double MusicAmplitude(hb::SoundId track) {
  const hb::SoundBank bank;
  return hb::sdl::VolumeAmplitude(hb::VolumeFor(bank.bgmBaseVolume[track - hb::kSeCount], 100));
}

// The two sounds of a hit in each hit-sound set: lower zone, upper zone.
struct HitSet {
  hb::SoundId lower, upper;
};
constexpr HitSet kHitSets[] = {{hb::sndJingle3, hb::sndJingle4},
                               {hb::sndDon, hb::sndSplash},
                               {hb::sndJingle1, hb::sndJingle2}};

// Headroom: the loudest music with any one effect on top, at full volume,
// stays under the ceiling of the game's limiter, which therefore only acts
// where effects stack; and neither comes close to it alone.
TEST(Mix, MusicWithAnyOneEffectStaysUnderTheLimiter) {
  float loudestEffect = 0;
  for (int sound = 0; sound < hb::kSeCount; ++sound) {
    const std::vector<float> x = Samples(static_cast<hb::SoundId>(sound));
    ASSERT_FALSE(x.empty()) << hb::kSoundFiles[sound].path;
    loudestEffect = std::max(loudestEffect, PeakOf(x));
  }
  for (const TrackCase& t : kTracks) {
    SCOPED_TRACE(hb::kSoundFiles[t.sound].path);
    const Decoded d = DecodeOgg(SoundPath(t.sound));
    ASSERT_TRUE(d.ok);
    const double music = PeakOf(d.samples) * MusicAmplitude(t.sound);
    EXPECT_LT(music + loudestEffect, hb::sdl::Limiter::kCeiling)
        << "music peak " << music << ", loudest effect " << loudestEffect;
  }
  EXPECT_LT(loudestEffect, 0.7f * hb::sdl::Limiter::kCeiling);
}

// Each set's upper-zone hit, worth three times the lower, sounds bigger:
// louder by at least 2 LU and spread over more of the spectrum. Hits of one
// zone are matched by loudness across the sets, whatever their peaks.
TEST(Mix, UpperZoneHitsSoundBiggerAndHitsOfAZoneMatch) {
  double lowest[2] = {1e9, 1e9}, loudest[2] = {-1e9, -1e9};
  for (const HitSet& set : kHitSets) {
    SCOPED_TRACE(std::string(hb::kSoundFiles[set.lower].name) + " / " +
                 hb::kSoundFiles[set.upper].name);
    const std::vector<float> lower = Samples(set.lower), upper = Samples(set.upper);
    const double loudness[2] = {MomentaryLoudness(lower), MomentaryLoudness(upper)};
    EXPECT_GE(loudness[1] - loudness[0], 2.0);
    EXPECT_GT(BandsInUse(upper), BandsInUse(lower));
    for (int zone : {0, 1}) {
      lowest[zone] = std::min(lowest[zone], loudness[zone]);
      loudest[zone] = std::max(loudest[zone], loudness[zone]);
    }
  }
  for (int zone : {0, 1}) EXPECT_LE(loudest[zone] - lowest[zone], 1.5) << "zone " << zone;
}

// What plays during a round stands at least 3 LU above the round's music as
// the game plays it, the rail's rattle included.
TEST(Mix, RoundEffectsStandAboveTheRoundMusic) {
  const Decoded music = DecodeOgg(SoundPath(hb::bgmPlay));
  ASSERT_TRUE(music.ok);
  const double musicLoudness =
      IntegratedLoudness(music.samples) + 20 * std::log10(MusicAmplitude(hb::bgmPlay));
  for (hb::SoundId sound :
       {hb::sndRail, hb::sndFire, hb::sndWhistle, hb::sndJingle1, hb::sndJingle2, hb::sndJingle3,
        hb::sndJingle4, hb::sndDon, hb::sndSplash}) {
    EXPECT_GE(MomentaryLoudness(Samples(sound)) - musicLoudness, 3.0)
        << hb::kSoundFiles[sound].path << " against the round music at " << musicLoudness;
  }
}

// The menu's confirm sound is not mistaken for a hit: its spectrogram is
// unlike that of every hit sound.
TEST(Mix, ConfirmSoundsLikeNoHit) {
  const std::vector<float> confirm = Samples(hb::sndConfirm);
  for (const HitSet& set : kHitSets) {
    for (hb::SoundId hit : {set.lower, set.upper}) {
      EXPECT_LT(Likeness(confirm, Samples(hit)), 0.7) << hb::kSoundFiles[hit].path;
    }
  }
}

}  // namespace
}  // namespace hb_assets_test
