// Sound of the SDL media layer: loading (headless: silent, every handle
// exists) and, on SDL's "disk" audio driver, the mixed output sample by sample.
#include "media_sdl/sdl_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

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

TEST(SoundVolume, AmplitudeIsTheSquareRootOfTheShare) {
  EXPECT_EQ(sdl::VolumeAmplitude(255), 1.0);
  EXPECT_EQ(sdl::VolumeAmplitude(1000), 1.0);
  EXPECT_EQ(sdl::VolumeAmplitude(0), 0.0);
  EXPECT_EQ(sdl::VolumeAmplitude(-20), 0.0);
  // 10 * log10(v / 255) dB of power is an amplitude of sqrt(v / 255).
  EXPECT_NEAR(20 * std::log10(sdl::VolumeAmplitude(204)), 10 * std::log10(204.0 / 255.0), 1e-9);
  EXPECT_NEAR(sdl::VolumeAmplitude(64), std::sqrt(64.0 / 255.0), 1e-12);
}

// A looping sound with a loop start, captured through the disk driver: once
// it has begun, the output is exactly the file's frames 0..N-1, then
// L..N-1 again and again, with no gap at any wrap; after its volume is set to
// 0 the output is silent.
TEST(SoundCapture, LoopIsSampleContinuousAndVolumeZeroIsSilent) {
  ScratchDir dir;
  const std::string capture = dir.File("capture.raw");
  ScopedEnv env;
  env.Set("SDL_VIDEODRIVER", "dummy");
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", capture);
  env.Set("SDL_DISKAUDIODELAY", "5");

  // Frame i holds i + 1 on the left and -(i + 1) on the right: every frame
  // names its own position in the file.
  constexpr int kFrames = 3000;
  constexpr int kLoopMs = 20;
  constexpr int kLoopFrame = 44100 * kLoopMs / 1000;  // 882
  std::vector<std::int16_t> samples;
  for (int i = 0; i < kFrames; ++i) {
    samples.push_back(static_cast<std::int16_t>(i + 1));
    samples.push_back(static_cast<std::int16_t>(-(i + 1)));
  }
  const std::string wav = dir.File("ramp.wav");
  ASSERT_TRUE(WriteWav(wav, 44100, 2, samples));

  auto media = CreateSdlMedia(SdlMediaOptions{});
  ASSERT_EQ(media->MediaInit(), 0) << media->LastError();
  const int sound = media->LoadSound(wav.c_str(), 3);
  ASSERT_GE(sound, 0);
  media->SetSoundLoopStart(kLoopMs, sound);
  media->PlaySound(sound, PlayMode::Loop);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  media->SetSoundVolume(0, sound);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  media->MediaEnd();

  std::ifstream in(capture, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  const std::size_t count = bytes.size() / 4;
  ASSERT_GT(count, 44100u * 400 / 1000 / 2) << "too little was captured";
  auto frame = [&bytes](std::size_t i, int channel) {
    std::int16_t v;
    std::memcpy(&v, bytes.data() + i * 4 + channel * 2, 2);
    return static_cast<int>(v);
  };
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

}  // namespace
}  // namespace hb::testing
