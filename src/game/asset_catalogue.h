// Every font, picture and sound of the game, made once at start-up and kept
// for the whole run, and the rule that turns the volume settings into the
// volumes of the sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/asset_manifest.h"
#include "media/media.h"

namespace hb {

struct Services;
struct Settings;

const char* SoundName(SoundId sound);

struct SoundBank {
  std::int32_t seHandle[kSeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::int32_t seBaseVolume[kSeCount] = {100, 100, 100, 100, 100, 100,
                                         100, 100, 100, 100, 100, 100};
  std::int32_t bgmHandle[kBgmCount] = {-1, -1};  // 0 bgmTitle, 1 bgmPlay
  std::int32_t bgmBaseVolume[kBgmCount] = {100, 80};
};

struct Assets {
  int fontMenu = -1;
  int fontHud = -1;
  int fontBig = -1;
  int fontTitle = -1;
  int imgHowTo = -1;
  int imgOptionsBack = -1;
  int imgPotato = -1;
  int imgTomato[kTomatoStripCells] = {-1, -1, -1, -1, -1};
  int imgCannon = -1;
  int imgRail = -1;
  int imgGrass = -1;
  int imgTitleBack = -1;
  int imgResultBack = -1;
  SoundBank sounds;
  // Where graph/ and sound/ are looked for, first match wins.
  std::vector<std::string> searchRoots;
  // Where an installation's desktop icons are looked for (share/icons), after
  // the icon of a build in the search roots.
  std::vector<std::string> iconRoots;
};

// The full path of an asset ("graph/tomato.png"), or the relative path itself
// when no root holds it.
std::string FindAsset(const Assets& assets, const char* relativePath);

// The window's icon: beside the game in a build (the search roots), with the
// desktop's icons in an installation (the icon roots); the build's relative
// path when neither holds it.
std::string FindWindowIcon(const Assets& assets);

// volume = base x setting x 255 / 10000, computed wide; 32-bit result.
std::int32_t VolumeFor(std::int32_t base, std::int32_t setting);

void CreateFonts(Services& io);
void LoadHowToImage(Services& io);
void LoadSounds(Services& io);
void LoadOptionsImage(Services& io);
void LoadPlayImages(Services& io);
void LoadScreenImages(Services& io);
void ApplySeVolumes(Services& io, const Settings& settings);
void ApplyBgmVolumes(Services& io, const Settings& settings);
void ApplyVolumes(Services& io, const Settings& settings);

// Every sound the game plays or stops goes through these (traced).
void PlayGameSound(Services& io, SoundId sound, PlayMode mode);
void StopGameSound(Services& io, SoundId sound);

}  // namespace hb
