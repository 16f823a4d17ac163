// Every font, picture and sound of the game, made once at start-up and kept
// for the whole run, and the rule that turns the volume settings into the
// volumes of the sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/media.h"

namespace hb {

struct Game;
struct Settings;

// Sound effect slots, in load order, then the two music tracks.
enum SoundId : std::int32_t {
  sndCursor = 0,
  sndConfirm = 1,
  sndCancel = 2,
  sndJingle1 = 3,
  sndJingle2 = 4,
  sndFire = 5,
  sndRail = 6,
  sndDon = 7,
  sndSplash = 8,
  sndWhistle = 9,
  sndJingle3 = 10,
  sndJingle4 = 11,
  bgmTitle = 12,
  bgmPlay = 13,
};
inline constexpr int kSeCount = 12;
inline constexpr int kBgmCount = 2;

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
  int imgTomato[5] = {-1, -1, -1, -1, -1};
  int imgCannon = -1;
  int imgRail = -1;
  int imgGrass = -1;
  int imgTitleBack = -1;
  int imgResultBack = -1;
  SoundBank sounds;
  // Where graph/ and sound/ are looked for, first match wins.
  std::vector<std::string> searchRoots;
};

// The full path of an asset ("graph/tomato.png"), or the relative path itself
// when no root holds it.
std::string FindAsset(const Assets& assets, const char* relativePath);

// The window's icon: beside the game in a build, with the desktop's icons in
// an installation.
std::string FindWindowIcon(const Assets& assets);

// volume = base x setting x 255 / 10000, computed wide; 32-bit result.
std::int32_t VolumeFor(std::int32_t base, std::int32_t setting);

void CreateFonts(Game& game);
void LoadHowToImage(Game& game);
void LoadSounds(Game& game);
void LoadOptionsImage(Game& game);
void LoadPlayImages(Game& game);
void LoadScreenImages(Game& game);
void ApplySeVolumes(Game& game);
void ApplyBgmVolumes(Game& game);
void ApplyVolumes(Game& game);

// Every sound the game plays, stops or sets goes through these (traced).
void PlayGameSound(Game& game, SoundId sound, PlayMode mode);
void StopGameSound(Game& game, SoundId sound);

}  // namespace hb
