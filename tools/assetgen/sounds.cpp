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

constexpr float kEffectPeak = 0.708f;  // −3 dBFS
constexpr float kQuality = 0.4f;

struct Effect {
  SoundId id;
  Wave (*make)();
};

// Every effect slot of the game. The Ogg files get their stream serial
// numbers in this order, so the order stays as it is: a change would change
// the files' bytes.
constexpr Effect kEffects[] = {
    {hb::sndConfirm, ConfirmChime},  // the one WAV, with no serial number
    {hb::sndCursor, CursorBlip},
    {hb::sndCancel, CancelTone},
    {hb::sndJingle1, [] { return Jingle(1); }},
    {hb::sndJingle2, [] { return Jingle(2); }},
    {hb::sndJingle3, [] { return Jingle(3); }},
    {hb::sndJingle4, [] { return Jingle(4); }},
    {hb::sndFire, CannonBoom},
    {hb::sndRail, RailClack},
    {hb::sndDon, DrumThump},
    {hb::sndSplash, Splash},
    {hb::sndWhistle, Whistle},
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

Wave Finish(Wave w) {
  FadeEdges(w, 32, 256);
  NormalizePeak(w, kEffectPeak);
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
      ok = WriteWav(file, Finish(e.make())) && ok;
    } else {
      ok = WriteOgg(file, Finish(e.make()), kQuality, serial++, {}) && ok;
    }
  }

  for (const Track& t : kTracks) {
    const std::filesystem::path file = buildDir / hb::kSoundFiles[t.id].path;
    const Music m = t.make();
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
    ok = WriteOgg(file, m.samples, kQuality, serial++, tags) && ok;
  }
  return ok;
}

}  // namespace assetgen
