#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets.h"
#include "effects.h"
#include "encoders.h"
#include "game/asset_manifest.h"
#include "music.h"

namespace assetgen {

namespace {

using hb::SoundId;

// The mix, in loudness (LUFS as ITU-R BS.1770 measures it, of each mono
// file). The effects are matched by their loudest 400 ms, the music by its
// whole length. The music sits lowest; every effect stands above it, the
// frequent ones (the shot, the rail) least; an upper-zone hit is 3 LU louder
// than the lower-zone hit of its set. The peaks keep headroom: the music's
// peak and any one effect's peak together stay under the ceiling of the
// game's limiter, which therefore only acts where several effects stack.
constexpr double kMusicLufs = -25.0;
constexpr float kMusicPeak = 0.316f;  // -10 dBFS
constexpr float kEffectPeak = 0.5f;   // -6 dBFS
constexpr double kLowerHitLufs = -21.0;
constexpr double kUpperHitLufs = -18.0;
// Vorbis quality: the short effects are coded finely, so the codec adds
// little to their peaks; the long music more coarsely, for its size.
constexpr float kEffectQuality = 0.7f;
constexpr float kMusicQuality = 0.4f;

struct Effect {
  SoundId id;
  Wave (*make)();
  double lufs;  // its loudest 400 ms
};

// Every effect slot of the game. The Ogg files get their stream serial
// numbers in this order, so the order stays as it is: a change would change
// the files' bytes.
constexpr Effect kEffects[] = {
    {hb::sndConfirm, ConfirmChime, -20.0},  // the one WAV, with no serial number
    {hb::sndCursor, CursorBlip, -24.0},
    {hb::sndCancel, CancelTone, -21.0},
    {hb::sndJingle1, [] { return Jingle(1); }, kLowerHitLufs},  // also the round's start
    {hb::sndJingle2, [] { return Jingle(2); }, kUpperHitLufs},  // also the results' confirm
    {hb::sndJingle3, [] { return Jingle(3); }, kLowerHitLufs},
    {hb::sndJingle4, [] { return Jingle(4); }, kUpperHitLufs},
    {hb::sndFire, CannonBoom, -22.0},
    {hb::sndRail, RailClack, -22.0},
    {hb::sndDon, DrumThump, kLowerHitLufs},
    {hb::sndSplash, Splash, kUpperHitLufs},
    {hb::sndWhistle, Whistle, -19.0},
};

struct Track {
  SoundId id;
  Music (*make)();
  int loopStartMs;  // where the game starts the loop again
};

constexpr Track kTracks[] = {
    {hb::bgmTitle, TitleMusic, hb::kBgmTitleLoopStartMs},
    {hb::bgmPlay, RoundMusic, hb::kBgmPlayLoopStartMs},
};

// Every sound slot is made exactly once.
constexpr bool EverySlotOnce() {
  int made[hb::kSoundCount] = {};
  for (const Effect& e : kEffects) {
    if (e.id < 0 || e.id >= hb::kSeCount) return false;
    ++made[e.id];
  }
  for (const Track& t : kTracks) {
    if (t.id < hb::kSeCount || t.id >= hb::kSoundCount) return false;
    ++made[t.id];
  }
  for (int n : made) {
    if (n != 1) return false;
  }
  return true;
}
static_assert(EverySlotOnce(), "every sound slot needs exactly one generator");

// The loop starts are whole samples.
static_assert(hb::kBgmTitleLoopStartMs * std::int64_t{kRate} % 1000 == 0);
static_assert(hb::kBgmPlayLoopStartMs * std::int64_t{kRate} % 1000 == 0);

// The fades at an effect's ends, and the fade-in of the music's DC
// correction (the music's end joins its loop start, so it has no fade-out).
constexpr int kFadeIn = 32;
constexpr int kFadeOut = 256;
constexpr int kMusicOffsetFadeIn = 256;

// No DC offset, before the peaks are rounded off (so that they are rounded
// evenly) and after (which may leave a trace of one).
void MasterWithoutOffset(Wave& w, double lufs, float peak, double (*measure)(const Wave&), int in,
                         int out) {
  RemoveOffset(w, in, out);
  Master(w, lufs, peak, measure);
  RemoveOffset(w, in, out);
}

Wave Finish(const Effect& e) {
  Wave w = e.make();
  FadeEdges(w, kFadeIn, kFadeOut);
  MasterWithoutOffset(w, e.lufs, kEffectPeak, MomentaryLoudness, kFadeIn, kFadeOut);
  return w;
}

}  // namespace

bool WriteSounds(const std::filesystem::path& buildDir) {
  bool ok = true;
  int serial = 0x48420001;
  for (const Effect& e : kEffects) {
    const std::filesystem::path file = buildDir / hb::kSoundFiles[e.id].path;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (file.extension() == ".wav") {
      ok = WriteWav(file, Finish(e)) && ok;
    } else {
      ok = WriteOgg(file, Finish(e), kEffectQuality, serial++, {}) && ok;
    }
  }

  for (const Track& t : kTracks) {
    const std::filesystem::path file = buildDir / hb::kSoundFiles[t.id].path;
    Music m = t.make();
    MasterWithoutOffset(m.samples, kMusicLufs, kMusicPeak, IntegratedLoudness, kMusicOffsetFadeIn,
                        0);
    const std::int64_t loopStart = std::int64_t{t.loopStartMs} * kRate / 1000;
    if (static_cast<std::int64_t>(m.loopStart) != loopStart) {
      std::fprintf(stderr, "assetgen: %s loops from sample %zu, the game from %lld (%d ms)\n",
                   file.filename().string().c_str(), m.loopStart, static_cast<long long>(loopStart),
                   t.loopStartMs);
      ok = false;
    }
    const Tags tags{{"TITLE", file.filename().string()},
                    {"LOOPSTART", std::to_string(m.loopStart)},
                    {"LOOPLENGTH", std::to_string(m.loopLength)}};
    ok = WriteOgg(file, m.samples, kMusicQuality, serial++, tags) && ok;
  }
  return ok;
}

}  // namespace assetgen
