// Handles for every font, picture and sound of a test game, each its own
// number, so the fake media's log says which asset a call used.
#pragma once

#include <string>

#include "game/asset_catalogue.h"

namespace hb::testing {

inline constexpr int kFontMenu = 20;
inline constexpr int kFontHud = 21;
inline constexpr int kFontBig = 22;
inline constexpr int kFontTitle = 23;
inline constexpr int kImgPotato = 30;
inline constexpr int kImgCannon = 31;
inline constexpr int kImgRail = 32;
inline constexpr int kImgGrass = 33;
inline constexpr int kImgTomato0 = 40;  // cells 40..44
inline constexpr int kImgTitleBack = 50;
inline constexpr int kImgOptionsBack = 51;
inline constexpr int kImgResultBack = 52;
inline constexpr int kImgHowTo = 53;
inline constexpr int kSoundHandleBase = 100;  // + SoundId

inline void GiveTestHandles(Assets& a) {
  a.fontMenu = kFontMenu;
  a.fontHud = kFontHud;
  a.fontBig = kFontBig;
  a.fontTitle = kFontTitle;
  a.imgPotato = kImgPotato;
  a.imgCannon = kImgCannon;
  a.imgRail = kImgRail;
  a.imgGrass = kImgGrass;
  for (int i = 0; i < 5; ++i) a.imgTomato[i] = kImgTomato0 + i;
  a.imgTitleBack = kImgTitleBack;
  a.imgOptionsBack = kImgOptionsBack;
  a.imgResultBack = kImgResultBack;
  a.imgHowTo = kImgHowTo;
  for (int i = 0; i < kSeCount; ++i) a.sounds.seHandle[i] = kSoundHandleBase + i;
  a.sounds.bgmHandle[0] = kSoundHandleBase + bgmTitle;
  a.sounds.bgmHandle[1] = kSoundHandleBase + bgmPlay;
}

// The fake media's line for playing or stopping a sound of the test game.
inline std::string PlayLine(SoundId sound, PlayMode mode = PlayMode::Back) {
  return "play " + std::to_string(kSoundHandleBase + static_cast<int>(sound)) + " " +
         std::to_string(static_cast<int>(mode));
}
inline std::string StopLine(SoundId sound) {
  return "stop " + std::to_string(kSoundHandleBase + static_cast<int>(sound));
}

}  // namespace hb::testing
