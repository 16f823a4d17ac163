// A game set up for round tests: known handles for every picture, font and
// sound (so the fake media's log says which one was used), records written
// to a scratch folder, and the play scene running.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/game.h"
#include "round/play_scene.h"
#include "support/fake_media.h"

namespace hb::testing {

inline constexpr int kFontMenu = 20;
inline constexpr int kFontHud = 21;
inline constexpr int kFontBig = 22;
inline constexpr int kImgPotato = 30;
inline constexpr int kImgCannon = 31;
inline constexpr int kImgRail = 32;
inline constexpr int kImgGrass = 33;
inline constexpr int kImgTomato0 = 40;  // cells 40..44

// Sound handles are 100 + the sound's id.
inline std::string PlayLine(SoundId sound, PlayMode mode = PlayMode::Back) {
  return "play " + std::to_string(100 + static_cast<int>(sound)) + " " +
         std::to_string(static_cast<int>(mode));
}
inline std::string StopLine(SoundId sound) {
  return "stop " + std::to_string(100 + static_cast<int>(sound));
}

inline std::unique_ptr<Game> MakeRoundGame(FakeMedia& media) {
  auto game = std::make_unique<Game>(media);
  Assets& a = game->assets;
  a.fontMenu = kFontMenu;
  a.fontHud = kFontHud;
  a.fontBig = kFontBig;
  a.imgPotato = kImgPotato;
  a.imgCannon = kImgCannon;
  a.imgRail = kImgRail;
  a.imgGrass = kImgGrass;
  for (int i = 0; i < 5; ++i) a.imgTomato[i] = kImgTomato0 + i;
  for (int i = 0; i < kSeCount; ++i) a.sounds.seHandle[i] = 100 + i;
  a.sounds.bgmHandle[0] = 100 + bgmTitle;
  a.sounds.bgmHandle[1] = 100 + bgmPlay;
  game->saveDir = ::testing::TempDir();
  game->scene.currentScene = ScenePlay;
  game->scene.pendingScene = ScenePlay;
  game->scene.playNextScene = ScenePlay;
  ResetRound(game->play, game->rng);
  AssignSlotImages(game->play, game->assets);
  return game;
}

// A fresh game in the running round, with the frame loop at hand.
class RoundTest : public ::testing::Test {
 protected:
  FakeMedia media;
  std::unique_ptr<Game> game = MakeRoundGame(media);
  RawInput raw;
  PlayState& play = game->play;
  RoundState& round = game->play.round;

  // One pass of the frame loop with the keys as they stand in `raw`; the
  // log then holds that frame's calls alone.
  void Frame() {
    media.Clear();
    RunFrame(*game, raw);
  }
  void Hold(int keyCode, bool down) { raw.keys[keyCode] = down ? 1 : 0; }
  // Samples the keys as they stand, outside a frame (for rule-level tests).
  void Sample() { SampleInput(game->input, raw); }
};

}  // namespace hb::testing
