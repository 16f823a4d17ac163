/*
 * Loads fonts, pictures and sounds into the handles held by the assets, and plays, stops and sets
 * the volume of sounds through those handles. Files are looked for under the search roots in
 * order, so the roots must be filled in before loading. Loading sounds only records their base
 * volumes; the Apply functions combine these with the settings and pass the result to the media
 * layer, so they have to run after the sounds are loaded.
 */
#include "game/asset_catalogue.h"

#include "game/arithmetic.h"
#include "game/saved_data.h"
#include "game/services.h"
#include "system/files.h"

namespace hb {
namespace {

constexpr int kSoundBuffers = 3;

// Effects come first in SoundId, so a music track's index is its id less kSeCount: bgmPlay, 13,
// gives bgmHandle[1]. The id must be a real sound, as nothing here checks the range.
std::int32_t& HandleOf(SoundBank& bank, SoundId sound) {
  return sound < kSeCount ? bank.seHandle[sound] : bank.bgmHandle[sound - kSeCount];
}

std::int32_t LoadOne(Services& io, SoundId sound) {
  return io.media.LoadSound(FindAsset(io.assets, kSoundFiles[sound].path).c_str(), kSoundBuffers);
}

void SetVolume(Services& io, SoundId sound, std::int32_t volume) {
  TraceEventValue(io.trace, "volume", SoundName(sound), volume);
  io.media.SetSoundVolume(volume, HandleOf(io.assets.sounds, sound));
}

int LoadImageFile(Services& io, const char* path) {
  return io.media.LoadImage(FindAsset(io.assets, path).c_str());
}

}  // namespace

const char* SoundName(SoundId sound) {
  return sound >= 0 && sound < kSoundCount ? kSoundFiles[sound].name : "?";
}

std::string FindAsset(const Assets& assets, const char* relativePath) {
  for (const std::string& root : assets.searchRoots) {
    std::string path = root + "/" + relativePath;
    if (CanRead(path.c_str())) return path;
  }
  // With no readable match the bare relative path goes back, which FindWindowIcon relies on to
  // tell a miss from a find.
  return relativePath;
}

std::string FindWindowIcon(const Assets& assets) {
  const std::string built = FindAsset(assets, kBuiltIcon);
  if (built != kBuiltIcon) return built;  // a root holds it
  for (const std::string& root : assets.iconRoots) {
    std::string path = root + "/" + kInstalledIcon;
    if (CanRead(path.c_str())) return path;
  }
  return built;
}

// The division cuts toward zero: base 80 with setting 50 gives 80 x 50 x 255 = 1020000, then 102.
// With base 100 and setting 100 the result is 255.
std::int32_t VolumeFor(std::int32_t base, std::int32_t setting) {
  // Computed wide; a stored setting far out of range wraps like the 32-bit
  // product it stands for instead of overflowing.
  return WrapToInt32(static_cast<std::int64_t>(base) * setting * 255) / 10000;
}

void CreateFonts(Services& io) {
  Assets& a = io.assets;
  a.fontMenu = io.media.CreateFontToHandle(nullptr, 28, 5, 2);
  a.fontHud = io.media.CreateFontToHandle(nullptr, 22, 5, 2);
  a.fontBig = io.media.CreateFontToHandle(nullptr, 52, 10, 2);
  a.fontTitle = io.media.CreateFontToHandle("ＭＳ 明朝", 54, 10, 2);
}

void LoadHowToImage(Services& io) { io.assets.imgHowTo = LoadImageFile(io, kHowToPicture); }

void LoadSounds(Services& io) {
  SoundBank& bank = io.assets.sounds;
  // The slot number serves both as SoundId and as array index, which holds because the effects are
  // numbered from 0.
  for (int slot = 0; slot < kSeCount; ++slot) {
    bank.seHandle[slot] = LoadOne(io, static_cast<SoundId>(slot));
    bank.seBaseVolume[slot] = 100;
  }
  bank.bgmHandle[1] = LoadOne(io, bgmPlay);
  // The loop start is set on the handle just loaded, so each track must be loaded before this
  // call.
  io.media.SetSoundLoopStart(kBgmPlayLoopStartMs, bank.bgmHandle[1]);
  bank.bgmBaseVolume[1] = 80;
  bank.bgmHandle[0] = LoadOne(io, bgmTitle);
  io.media.SetSoundLoopStart(kBgmTitleLoopStartMs, bank.bgmHandle[0]);
  bank.bgmBaseVolume[0] = 100;
}

void LoadOptionsImage(Services& io) {
  io.assets.imgOptionsBack = LoadImageFile(io, kOptionsPicture);
}

void LoadPlayImages(Services& io) {
  Assets& a = io.assets;
  a.imgPotato = LoadImageFile(io, kPotatoPicture);
  // The strip is cut into five cells in one row, whose handles fill imgTomato; the array must have
  // room for kTomatoStripCells entries.
  io.media.LoadImageStrip(FindAsset(a, kTomatoStripPicture).c_str(), kTomatoStripCells,
                          kTomatoStripCells, 1, kTomatoCellSize, kTomatoCellSize, a.imgTomato);
  a.imgCannon = LoadImageFile(io, kCannonPicture);
  a.imgRail = LoadImageFile(io, kRailPicture);
  a.imgGrass = LoadImageFile(io, kGrassPicture);
}

void LoadScreenImages(Services& io) {
  io.assets.imgTitleBack = LoadImageFile(io, kTitlePicture);
  io.assets.imgResultBack = LoadImageFile(io, kResultsPicture);
}

void ApplySeVolumes(Services& io, const Settings& settings) {
  const SoundBank& bank = io.assets.sounds;
  for (int slot = 0; slot < kSeCount; ++slot) {
    SetVolume(io, static_cast<SoundId>(slot),
              VolumeFor(bank.seBaseVolume[slot], settings.seVolume));
  }
}

void ApplyBgmVolumes(Services& io, const Settings& settings) {
  const SoundBank& bank = io.assets.sounds;
  SetVolume(io, bgmTitle, VolumeFor(bank.bgmBaseVolume[0], settings.bgmVolume));
  SetVolume(io, bgmPlay, VolumeFor(bank.bgmBaseVolume[1], settings.bgmVolume));
}

void ApplyVolumes(Services& io, const Settings& settings) {
  ApplySeVolumes(io, settings);
  ApplyBgmVolumes(io, settings);
}

void PlayGameSound(Services& io, SoundId sound, PlayMode mode) {
  TraceEvent(io.trace, "play", SoundName(sound));
  // Only music is noted, with the frame it started on; starting the same track again overwrites
  // that frame.
  if (sound >= kSeCount) io.music[sound - kSeCount] = {true, io.trace.frame};
  io.media.PlaySound(HandleOf(io.assets.sounds, sound), mode);
}

void StopGameSound(Services& io, SoundId sound) {
  TraceEvent(io.trace, "stop", SoundName(sound));
  // Only the flag is cleared, so the frame of the last start stays readable.
  if (sound >= kSeCount) io.music[sound - kSeCount].on = false;
  io.media.StopSound(HandleOf(io.assets.sounds, sound));
}

}  // namespace hb
