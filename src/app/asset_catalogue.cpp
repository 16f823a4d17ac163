/*
 * Finds the game's picture and sound files under the search roots, loads them through game.media
 * and keeps the handles in game.assets, from which playing, stopping and volume setting later pick
 * by SoundId. The sound table and the handle arrays follow one numbering, effects first and music
 * after. Loading sets base volumes but passes no volume to the media layer: the Apply functions do
 * that, so they have to run after LoadSounds, and again for a changed setting to be heard.
 */
#include "app/asset_catalogue.h"

#include <unistd.h>

#include "app/game.h"
#include "round/round_arithmetic.h"

namespace hb {
namespace {

struct SoundFile {
  const char* name;
  const char* path;
};

// Indexed by SoundId, so the order has to follow the enum: entry 12 is bgmTitle and entry 13
// bgmPlay.
constexpr SoundFile kSoundFiles[] = {
    {"sndCursor", "sound/sentaku1.ogg"},   {"sndConfirm", "sound/koukaon3_2.wav"},
    {"sndCancel", "sound/キャンセル.ogg"}, {"sndJingle1", "sound/ジングル1.ogg"},
    {"sndJingle2", "sound/ジングル2.ogg"}, {"sndFire", "sound/ドカン.ogg"},
    {"sndRail", "sound/トレイン.ogg"},     {"sndDon", "sound/ドン.ogg"},
    {"sndSplash", "sound/バチャ.ogg"},     {"sndWhistle", "sound/ホイッスル.ogg"},
    {"sndJingle3", "sound/ジングル3.ogg"}, {"sndJingle4", "sound/ジングル4.ogg"},
    {"bgmTitle", "sound/tomato.ogg"},      {"bgmPlay", "sound/tarakopasuta.ogg"},
};

constexpr int kSoundBuffers = 3;
constexpr int kBgmTitleLoopStart = 18000;
constexpr int kBgmPlayLoopStart = 58000;

// Effects index seHandle directly and music starts again at 0, so bgmPlay, 13, is bgmHandle[13 -
// 12]. The id is not checked: it must be from 0 to 13.
std::int32_t& HandleOf(SoundBank& bank, SoundId sound) {
  return sound < kSeCount ? bank.seHandle[sound] : bank.bgmHandle[sound - kSeCount];
}

std::int32_t LoadOne(Game& game, SoundId sound) {
  return game.media.LoadSound(FindAsset(game.assets, kSoundFiles[sound].path).c_str(),
                              kSoundBuffers);
}

void SetVolume(Game& game, SoundId sound, std::int32_t volume) {
  TraceEventValue(game.trace, game.frame, "volume", SoundName(sound), volume);
  game.media.SetSoundVolume(volume, HandleOf(game.assets.sounds, sound));
}

int LoadImageFile(Game& game, const char* path) {
  return game.media.LoadImage(FindAsset(game.assets, path).c_str());
}

}  // namespace

const char* SoundName(SoundId sound) {
  return sound >= 0 && sound < kSeCount + kBgmCount ? kSoundFiles[sound].name : "?";
}

std::string FindAsset(const Assets& assets, const char* relativePath) {
  for (const std::string& root : assets.searchRoots) {
    std::string path = root + "/" + relativePath;
    // The test is for reading, so a root whose copy cannot be read is passed over for the next.
    if (::access(path.c_str(), R_OK) == 0) return path;
  }
  // Left relative, the path is then looked up from the working directory when it is opened.
  return relativePath;
}

std::string FindWindowIcon(const Assets& assets) {
  const std::string built = FindAsset(assets, "icons/64/hatakebuster.png");
  // FindAsset also returns a path when it finds nothing, so a second test is needed to tell a hit
  // from its fallback.
  if (::access(built.c_str(), R_OK) == 0) return built;
  return FindAsset(assets, "../icons/hicolor/64x64/apps/hatakebuster.png");
}

std::int32_t VolumeFor(std::int32_t base, std::int32_t setting) {
  // Computed wide; a stored setting far out of range wraps like the 32-bit
  // product it stands for instead of overflowing.
  return WrapToInt32(static_cast<std::int64_t>(base) * setting * 255) / 10000;
}

void CreateFonts(Game& game) {
  Assets& a = game.assets;
  a.fontMenu = game.media.CreateFontToHandle(nullptr, 28, 5, 2);
  a.fontHud = game.media.CreateFontToHandle(nullptr, 22, 5, 2);
  a.fontBig = game.media.CreateFontToHandle(nullptr, 52, 10, 2);
  a.fontTitle = game.media.CreateFontToHandle("ＭＳ 明朝", 54, 10, 2);
}

void LoadHowToImage(Game& game) {
  game.assets.imgHowTo = LoadImageFile(game, "graph/tomatreadme.png");
}

void LoadSounds(Game& game) {
  SoundBank& bank = game.assets.sounds;
  for (int slot = 0; slot < kSeCount; ++slot) {
    // Effects come first in SoundId, so the slot number is the id as well.
    bank.seHandle[slot] = LoadOne(game, static_cast<SoundId>(slot));
    bank.seBaseVolume[slot] = 100;
  }
  bank.bgmHandle[1] = LoadOne(game, bgmPlay);
  game.media.SetSoundLoopStart(kBgmPlayLoopStart, bank.bgmHandle[1]);
  bank.bgmBaseVolume[1] = 80;
  bank.bgmHandle[0] = LoadOne(game, bgmTitle);
  game.media.SetSoundLoopStart(kBgmTitleLoopStart, bank.bgmHandle[0]);
  bank.bgmBaseVolume[0] = 100;
}

void LoadOptionsImage(Game& game) {
  game.assets.imgOptionsBack = LoadImageFile(game, "graph/configtomato.png");
}

void LoadPlayImages(Game& game) {
  Assets& a = game.assets;
  a.imgPotato = LoadImageFile(game, "graph/jagaimo.png");
  // The strip gives five handles, which fill imgTomato; the count must not exceed that array's
  // five entries.
  game.media.LoadImageStrip(FindAsset(a, "graph/tomato.png").c_str(), 5, 5, 1, 64, 64, a.imgTomato);
  a.imgCannon = LoadImageFile(game, "graph/jagaimoho.png");
  a.imgRail = LoadImageFile(game, "graph/rail.png");
  a.imgGrass = LoadImageFile(game, "graph/kusa32.png");
}

void LoadScreenImages(Game& game) {
  game.assets.imgTitleBack = LoadImageFile(game, "graph/hittomato.png");
  game.assets.imgResultBack = LoadImageFile(game, "graph/result.png");
}

void ApplySeVolumes(Game& game) {
  const SoundBank& bank = game.assets.sounds;
  for (int slot = 0; slot < kSeCount; ++slot) {
    SetVolume(game, static_cast<SoundId>(slot),
              VolumeFor(bank.seBaseVolume[slot], game.settings.seVolume));
  }
}

void ApplyBgmVolumes(Game& game) {
  const SoundBank& bank = game.assets.sounds;
  SetVolume(game, bgmTitle, VolumeFor(bank.bgmBaseVolume[0], game.settings.bgmVolume));
  SetVolume(game, bgmPlay, VolumeFor(bank.bgmBaseVolume[1], game.settings.bgmVolume));
}

void ApplyVolumes(Game& game) {
  ApplySeVolumes(game);
  ApplyBgmVolumes(game);
}

void PlayGameSound(Game& game, SoundId sound, PlayMode mode) {
  // Traced before the call, under the loop frame, so the event is noted whether or not the sound
  // can play.
  TraceEvent(game.trace, game.frame, "play", SoundName(sound));
  game.media.PlaySound(HandleOf(game.assets.sounds, sound), mode);
}

void StopGameSound(Game& game, SoundId sound) {
  TraceEvent(game.trace, game.frame, "stop", SoundName(sound));
  game.media.StopSound(HandleOf(game.assets.sounds, sound));
}

}  // namespace hb
