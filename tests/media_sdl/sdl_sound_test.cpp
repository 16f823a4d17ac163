// Sound of the SDL media layer: loading (headless: silent, every handle
// exists) and, on SDL's "disk" audio driver, the mixed output sample by sample.
#include "media_sdl/sdl_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "game/asset_manifest.h"
#include "media_fixture.h"

namespace hb::testing {
namespace {

using SoundTest = HeadlessMediaTest;

std::vector<std::int16_t> Tone(int frames, int channels) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.05)));
  return samples;
}

// Headless, a sound loads and takes every call, and nothing reaches a
// device: not even when SDL is told to play into a file, as the capture test
// below does with a windowed media layer.
TEST(SoundHeadless, WavLoadsAndPlaysWithoutReachingADevice) {
  ScratchDir dir;
  const std::string capture = dir.File("capture.raw");
  ScopedEnv env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", capture);
  env.Set("SDL_DISKAUDIODELAY", "5");
  SdlMediaOptions options;
  options.headless = true;
  auto media = CreateSdlMedia(options);
  ASSERT_EQ(media->MediaInit(), 0) << media->LastError();

  const std::string path = dir.File("tone.wav");
  ASSERT_TRUE(WriteWav(path, 22050, 1, Tone(2205, 1)));
  const int sound = media->LoadSound(path.c_str(), 3);
  ASSERT_GE(sound, 0);
  EXPECT_NE(media->LoadSound(path.c_str(), 3), sound);
  media->SetSoundVolume(128, sound);
  media->SetSoundLoopStart(50, sound);
  for (int i = 0; i < 5; ++i) media->PlaySound(sound, PlayMode::Back);  // a 4th and 5th restart
  media->PlaySound(sound, PlayMode::Loop);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  media->StopSound(sound);
  media->MediaEnd();

  std::ifstream in(capture, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](char b) { return b != 0; }), 0)
      << "the headless game was heard: " << bytes.size() << " bytes captured";
}

TEST_F(SoundTest, MissingOrCorruptSoundsGiveMinusOne) {
  EXPECT_EQ(media->LoadSound(dir.File("missing.wav").c_str(), 3), -1);
  const std::string wav = dir.File("corrupt.wav");
  ASSERT_TRUE(WriteBytes(wav, "RIFF\x10\0\0\0WAVEjunkjunk", 20));
  EXPECT_EQ(media->LoadSound(wav.c_str(), 3), -1);
  const std::string ogg = dir.File("corrupt.ogg");
  ASSERT_TRUE(WriteBytes(ogg, "OggS this is not vorbis at all", 30));
  EXPECT_EQ(media->LoadSound(ogg.c_str(), 3), -1);
}

// On SDL's dummy driver nothing is heard, so sounds are only checked, not
// decoded. A file loads there exactly when it loads where it is heard.
TEST(SoundCheck, TheSameFilesLoadWhetherHeardOrNot) {
  ScratchDir dir;
  ScopedEnv env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", dir.File("capture.raw"));
  env.Set("SDL_DISKAUDIODELAY", "5");
  const char* build = std::getenv("HB_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  std::ifstream in(std::string(build) + "/" + kSoundFiles[sndFire].path, std::ios::binary);
  const std::string ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(ogg.size(), 1000u);

  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
  };
  std::vector<Case> cases = {
      {"music.ogg", ogg},
      {"half.ogg", ogg.substr(0, ogg.size() / 2)},
      {"head.ogg", ogg.substr(0, 100)},
      {"junk.ogg", "OggS this is not vorbis at all"},
      {"junk.wav", std::string("RIFF\x10\0\0\0WAVEjunkjunk", 20)},
      {"missing.ogg", ""},
  };
  ASSERT_TRUE(WriteWav(dir.File("tone.wav"), 22050, 1, Tone(2205, 1)));
  for (const Case& c : cases) {
    if (!c.bytes.empty()) {
      ASSERT_TRUE(WriteBytes(dir.File(c.name), c.bytes.data(), c.bytes.size()));
    }
  }
  auto loads = [&](bool silent) {
    sdl::Sound sound;
    sound.Open(silent);
    EXPECT_TRUE(sound.open());
    EXPECT_EQ(sound.heard(), !silent) << sound.driver();
    std::vector<bool> loaded{sound.Load(dir.File("tone.wav").c_str(), 3) >= 0};
    for (const Case& c : cases) loaded.push_back(sound.Load(dir.File(c.name).c_str(), 3) >= 0);
    sound.Close();
    return loaded;
  };
  const std::vector<bool> heard = loads(false);
  const std::vector<bool> silent = loads(true);
  EXPECT_EQ(heard, silent);
  EXPECT_EQ(heard, (std::vector<bool>{true, true, true, false, false, false, false}));
}

TEST(SoundVolume, AmplitudeIsTheSquareRootOfTheShare) {
  EXPECT_EQ(sdl::VolumeAmplitude(255), 1.0);
  EXPECT_EQ(sdl::VolumeAmplitude(1000), 1.0);
  EXPECT_EQ(sdl::VolumeAmplitude(0), 0.0);
  EXPECT_EQ(sdl::VolumeAmplitude(-20), 0.0);
  // 10 * log10(v / 255) dB of power is an amplitude of sqrt(v / 255).
  EXPECT_NEAR(20 * std::log10(sdl::VolumeAmplitude(204)), 10 * std::log10(204.0 / 255.0), 1e-9);
  EXPECT_NEAR(sdl::VolumeAmplitude(64), std::sqrt(64.0 / 255.0), 1e-12);
}

// A stereo WAV at 44.1 kHz whose frame i holds i + 1 on the left and
// -(i + 1) on the right: every frame names its own position in the file.
bool WriteRamp(const std::string& path, int frames) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<std::int16_t>(i + 1));
    samples.push_back(static_cast<std::int16_t>(-(i + 1)));
  }
  return WriteWav(path, 44100, 2, samples);
}

// SDL's "disk" audio driver playing into a scratch file, and what it
// played: interleaved 16-bit stereo frames.
struct DiskCapture {
  ScratchDir dir;
  const std::string file = dir.File("capture.raw");
  ScopedEnv env;
  std::vector<char> bytes;
  decltype(CreateSdlMedia(SdlMediaOptions{})) media;
  DiskCapture() {
    env.Set("SDL_VIDEODRIVER", "dummy");
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", file);
    env.Set("SDL_DISKAUDIODELAY", "5");
  }
  void Read() {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Opens a windowed media layer and loads into it a ramp (WriteRamp) of
  // `frames` frames that loops from `loopMs`: its handle, or -1.
  int OpenWithRamp(int frames, int loopMs) {
    const std::string wav = dir.File("ramp.wav");
    EXPECT_TRUE(WriteRamp(wav, frames));
    media = CreateSdlMedia(SdlMediaOptions{});
    EXPECT_EQ(media->MediaInit(), 0) << media->LastError();
    const int sound = media->LoadSound(wav.c_str(), 3);
    if (sound >= 0) media->SetSoundLoopStart(loopMs, sound);
    return sound;
  }
  std::size_t Frames() const { return bytes.size() / 4; }
  int At(std::size_t i, int channel) const {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + i * 4 + channel * 2, 2);
    return static_cast<int>(v);
  }
};

// A looping sound with a loop start, captured through the disk driver: once
// it has begun, the output is exactly the file's frames 0..N-1, then
// L..N-1 again and again, with no gap at any wrap; after its volume is set to
// 0 the output is silent.
TEST(SoundCapture, LoopIsSampleContinuousAndVolumeZeroIsSilent) {
  DiskCapture capture;
  constexpr int kFrames = 3000;
  constexpr int kLoopMs = 20;
  constexpr int kLoopFrame = 44100 * kLoopMs / 1000;  // 882
  const int sound = capture.OpenWithRamp(kFrames, kLoopMs);
  ASSERT_GE(sound, 0);
  auto& media = capture.media;
  media->PlaySound(sound, PlayMode::Loop);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  media->SetSoundVolume(0, sound);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  media->MediaEnd();

  capture.Read();
  const std::size_t count = capture.Frames();
  ASSERT_GT(count, 44100u * 400 / 1000 / 2) << "too little was captured";
  auto frame = [&capture](std::size_t i, int channel) { return capture.At(i, channel); };
  std::size_t i = 0;
  while (i < count && frame(i, 0) == 0) ++i;
  ASSERT_LT(i, count) << "nothing was heard";
  int expected = 1;
  int wraps = 0;
  for (; i < count && frame(i, 0) != 0; ++i) {
    ASSERT_EQ(frame(i, 0), expected) << "frame " << i;
    ASSERT_EQ(frame(i, 1), -expected) << "frame " << i;
    if (++expected > kFrames) {
      expected = kLoopFrame + 1;
      ++wraps;
    }
  }
  EXPECT_GE(wraps, 3);
  ASSERT_LT(i, count) << "volume 0 was never silent";
  for (; i < count; ++i) ASSERT_EQ(frame(i, 0) | frame(i, 1), 0) << "frame " << i;
}

// Played from a moment in, a sound is heard from that moment's frame: from
// inside it, wrapped round its loop as it would have played, and not at all
// when played once and over by then. Each case is captured on its own.
TEST(SoundCapture, PlayedFromAMomentStartsAtThatFrame) {
  constexpr int kFrames = 3000;  // 68 ms at 44.1 kHz
  constexpr int kLoopMs = 20;    // frame 882
  struct Case {
    const char* name;
    PlayMode mode;
    int milliseconds;
    int firstValue;  // of the first frame heard (its index + 1); 0: none heard
  };
  const Case cases[] = {
      {"from the start", PlayMode::Loop, 0, 1},
      {"from 10 ms", PlayMode::Loop, 10, 441 + 1},
      {"once from 50 ms", PlayMode::Back, 50, 2205 + 1},
      {"looped past the end", PlayMode::Loop, 80, 882 + (3528 - kFrames) % (kFrames - 882) + 1},
      {"looped many times round", PlayMode::Loop, 10000,
       882 + (441000 - kFrames) % (kFrames - 882) + 1},
      {"once past the end", PlayMode::Back, 80, 0},
  };
  for (const Case& c : cases) {
    DiskCapture capture;
    const int sound = capture.OpenWithRamp(kFrames, kLoopMs);
    ASSERT_GE(sound, 0);
    auto& media = capture.media;
    media->PlaySoundFrom(sound, c.mode, c.milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    media->MediaEnd();

    capture.Read();
    const std::size_t count = capture.Frames();
    ASSERT_GT(count, 44100u * 50 / 1000) << c.name << ": too little was captured";
    auto left = [&capture](std::size_t i) { return capture.At(i, 0); };
    std::size_t i = 0;
    while (i < count && left(i) == 0) ++i;
    if (c.firstValue == 0) {
      EXPECT_EQ(i, count) << c.name << ": something was heard";
      continue;
    }
    ASSERT_LT(i, count) << c.name << ": nothing was heard";
    EXPECT_EQ(left(i), c.firstValue) << c.name;
    // And on from there, frame after frame.
    if (i + 1 < count && c.firstValue < kFrames) {
      EXPECT_EQ(left(i + 1), c.firstValue + 1) << c.name;
    }
  }
}

// ------------------------------------------------------------------ limiter

constexpr int kTop = static_cast<int>(sdl::Limiter::kCeiling * 32767.0f);
constexpr int kDelay = sdl::Limiter::kLookahead - 1;

// Runs a stereo signal through a fresh limiter, in calls of uneven sizes,
// then silence long enough to flush the look-ahead.
std::vector<std::int16_t> Limit(const std::vector<float>& in, sdl::Limiter& limiter) {
  std::vector<float> padded = in;
  padded.resize(in.size() + 2 * sdl::Limiter::kLookahead * 2, 0.0f);
  std::vector<std::int16_t> out(padded.size());
  std::size_t done = 0;
  for (int call = 0; done < padded.size() / 2; ++call) {
    const int frames = std::min<int>(call % 3 == 0 ? 1 : 300 + call % 7,
                                     static_cast<int>(padded.size() / 2 - done));
    limiter.Process(padded.data() + 2 * done, out.data() + 2 * done, frames);
    done += static_cast<std::size_t>(frames);
  }
  return out;
}

// Whatever comes in, nothing goes out beyond the ceiling: a lone spike, a
// square at forty times full scale, noise of every size, a step up. And the
// limiter turns the level down rather than cutting the tops off: only what
// is flat at the source (the square, the step) lies flat at the ceiling.
TEST(Limiter, NothingPassesTheCeiling) {
  struct Case {
    const char* name;
    float (*sample)(int frame, int channel);
    double mostAtCeiling;  // share of the samples that may be at the ceiling
  };
  const Case cases[] = {
      {"spike", [](int f, int) { return f == 5000 ? 1e6f : 0.0f; }, 0.001},
      {"square 40x", [](int f, int) { return (f / 37) % 2 ? 40.0f * 32768 : -40.0f * 32768; }, 1.0},
      {"noise",
       [](int f, int c) {
         const unsigned h = static_cast<unsigned>(f * 2 + c) * 2654435761u;
         return static_cast<float>(h % 200001) - 100000.0f;
       },
       0.01},
      {"step", [](int f, int) { return f < 3000 ? 1000.0f : 60000.0f; }, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> in;
    for (int f = 0; f < 20000; ++f)
      for (int ch = 0; ch < 2; ++ch) in.push_back(c.sample(f, ch));
    sdl::Limiter limiter;
    const std::vector<std::int16_t> out = Limit(in, limiter);
    int peak = 0, atCeiling = 0;
    for (std::int16_t v : out) {
      peak = std::max(peak, std::abs(static_cast<int>(v)));
      atCeiling += std::abs(static_cast<int>(v)) >= kTop - 1 ? 1 : 0;
    }
    EXPECT_LE(peak, kTop);
    EXPECT_GT(limiter.framesLimited(), 0u);
    EXPECT_LE(atCeiling, c.mostAtCeiling * static_cast<double>(out.size()));
  }
}

// Below the ceiling the limiter changes nothing: each sample comes out
// exactly, one look-ahead later. After a peak it turns down, with a gain
// that moves smoothly, and comes back to passing the signal untouched.
TEST(Limiter, PassesQuietSoundUntouchedAndRecoversAfterAPeak) {
  std::vector<float> in;
  constexpr int kPeakAt = 10000, kFrames = 44100 * 2;
  for (int f = 0; f < kFrames; ++f) {
    const float v = std::round(20000.0f * std::sin(f * 0.031f));
    in.push_back(f >= kPeakAt && f < kPeakAt + 200 ? 3 * v : v);
    in.push_back(-in.back());
  }
  sdl::Limiter limiter;
  const std::vector<std::int16_t> out = Limit(in, limiter);
  auto at = [&out](int f) {
    return static_cast<int>(out[static_cast<std::size_t>(2 * (f + kDelay))]);
  };
  for (int f = 0; f < kPeakAt - sdl::Limiter::kLookahead; ++f)
    ASSERT_EQ(at(f), static_cast<int>(in[2 * static_cast<std::size_t>(f)])) << "frame " << f;
  // The gain, where the signal is loud enough to read it, never jumps.
  double last = 1.0;
  for (int f = kPeakAt - sdl::Limiter::kLookahead; f < kPeakAt + 20000; ++f) {
    const float v = in[2 * static_cast<std::size_t>(f)];
    if (std::abs(v) < 8000) continue;
    const double gain = at(f) / static_cast<double>(v);
    ASSERT_LE(gain, 1.0 + 1e-3) << "frame " << f;
    ASSERT_LT(std::abs(gain - last), 0.1) << "frame " << f;
    last = gain;
  }
  const std::uint64_t limited = limiter.framesLimited();
  EXPECT_GT(limited, 200u);
  EXPECT_LT(limited, 44100u) << "the gain does not come back within a second";
  for (int f = kPeakAt + 44100; f < kFrames; ++f)
    ASSERT_EQ(at(f), static_cast<int>(in[2 * static_cast<std::size_t>(f)])) << "frame " << f;
}

// The worst the game can stack, captured through the disk driver: every
// effect three times at once over both pieces of music, all at full volume.
// The limiter turns it down and not one sample clips.
TEST(SoundCapture, EveryEffectThriceOverTheMusicNeverClips) {
  ScratchDir dir;
  const std::string capture = dir.File("capture.raw");
  ScopedEnv env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", capture);
  env.Set("SDL_DISKAUDIODELAY", "5");
  const char* build = std::getenv("HB_BUILD_DIR");
  ASSERT_NE(build, nullptr);

  sdl::Sound sound;
  sound.Open(false);
  ASSERT_TRUE(sound.open());
  ASSERT_EQ(sound.driver(), "disk");
  std::vector<int> handles;
  for (const SoundFile& file : kSoundFiles) {
    const std::string path = std::string(build) + "/" + file.path;
    handles.push_back(sound.Load(path.c_str(), 3));
    ASSERT_GE(handles.back(), 0) << path;
    sound.SetVolume(255, handles.back());
  }
  for (int bgm = kSeCount; bgm < kSoundCount; ++bgm) sound.Play(handles[bgm], PlayMode::Loop);
  for (int copy = 0; copy < 3; ++copy)
    for (int se = 0; se < kSeCount; ++se) sound.Play(handles[se], PlayMode::Back);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const sdl::Sound::LimiterCounts counts = sound.Counts();
  sound.Close();

  std::ifstream in(capture, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44100u * 4 / 2) << "too little was captured";
  int peak = 0, atCeiling = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + i, 2);
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    atCeiling += std::abs(static_cast<int>(v)) >= kTop - 1 ? 1 : 0;
  }
  EXPECT_LE(peak, kTop) << "a sample passed the limiter's ceiling";
  EXPECT_GT(peak, kTop * 9 / 10) << "the stack should reach the ceiling";
  EXPECT_LT(atCeiling, static_cast<int>(bytes.size() / 2 / 100)) << "the tops were cut flat";
  EXPECT_GT(counts.limited, 0u);
}

}  // namespace
}  // namespace hb::testing
