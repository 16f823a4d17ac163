/*
 * Prepares the game once and then builds it frame by frame, leaving the presenting of a built
 * frame to the caller. StartUp opens the media layer, loads the assets, reads the saved files and
 * starts the title music, so it has to succeed before RunFrame is used. A frame clears the screen,
 * samples the input, runs one scene body, draws the overlays over it and then ticks the scene
 * change. The current scene lives in game.scene, and its value at the end of one frame decides
 * which body runs in the next.
 */
#include "app/frame_loop.h"

#include <cstdint>

#include "round/play_scene.h"
#include "save/record_file.h"
#include "save/settings_file.h"
#include "screens/options_screen.h"
#include "screens/results_screen.h"
#include "screens/title_screen.h"

namespace hb {
namespace {

void NoteSceneChange(Game& game, SceneId before) {
  if (game.scene.currentScene != before) {
    TraceEvent(game.trace, game.frame, "scene", SceneName(game.scene.currentScene));
  }
}

// Runs the body of the current scene; false when the program is to end.
bool RunSceneBody(Game& game) {
  SceneRegisters& scene = game.scene;
  switch (scene.currentScene) {
    case SceneQuit:
      return false;
    case SceneTitle:
      RunTitleScene(game);
      scene.currentScene = scene.titleNextScene;
      break;
    case SceneOptions:
      RunOptionsScene(game);
      scene.currentScene = scene.optionsNextScene;
      break;
    case ScenePlay:
      scene.currentScene = RunPlayScene(game);
      break;
    case SceneResults:
      // Staying is the default: another scene has to be set during RunResultsScene to leave, and a
      // choice from an earlier visit cannot linger.
      scene.resultsNextScene = SceneResults;
      RunResultsScene(game);
      // Counts on for the blinks; after a year on this screen it starts over.
      game.screens.resultsFrame =
          game.screens.resultsFrame < INT32_MAX ? game.screens.resultsFrame + 1 : 0;
      scene.currentScene = scene.resultsNextScene;
      break;
    case SceneReset:
      // The reset takes a frame of its own; the title body does not run before the next one.
      ResetRound(game.play, game.rng);
      scene.currentScene = SceneTitle;
      break;
  }
  return true;
}

}  // namespace

int StartUp(Game& game, FullScreenAnswer answer) {
  Media& media = game.media;
  bool fullScreen = answer == FullScreenAnswer::FullScreen;
  if (answer == FullScreenAnswer::Ask) {
    fullScreen = media.AskYesNo("フルスクリーンにしますか？", "ハタケバスター");
  }
  media.ChangeWindowMode(!fullScreen);
  media.SetWindowScale(1.0, -1.0);
  media.SetWindowTitle("ハタケバスター");
  media.SetRunWhileInactive(false);
  if (media.MediaInit() == -1) return -1;
  media.SetWindowIcon(FindWindowIcon(game.assets).c_str());

  // The loading picture stays up while everything is read.
  media.ShowImageFile(FindAsset(game.assets, "graph/configtomato.png").c_str(), 0, 0, false);
  media.SetDefaultFontSize(28);
  media.DrawText(480, 420, "ロード中...", MakeColor(0, 0, 0));
  media.PresentFrame();

  media.SetScreenMode(kScreenWidth, kScreenHeight, 24, 60);
  media.SetDrawTargetBackBuffer();
  media.SetClearColor(128, 128, 128);
  media.SetTransparentColor(0, 255, 0);

  CreateFonts(game);
  LoadHowToImage(game);
  LoadSounds(game);
  LoadOptionsImage(game);
  game.screens.volumeHoldCounter = 0;
  ResetRound(game.play, game.rng);
  LoadPlayImages(game);
  // Has to follow LoadPlayImages, as it is given the image handles in game.assets.
  AssignSlotImages(game.play, game.assets);
  LoadScreenImages(game);
  game.screens.resultsFrame = 0;
  ReadRecordFile(game);
  ReadSettingsFile(game);
  // Needs both the sound handles and the settings just read; before ReadSettingsFile it would use
  // the start values.
  ApplyVolumes(game);
  PlayGameSound(game, bgmTitle, PlayMode::Loop);
  return 0;
}

FrameEnd RunFrame(Game& game, const RawInput& raw) {
  Media& media = game.media;
  media.ClearScreen();
  SampleInput(game.input, raw);
  if (IsKeyDown(raw, key::kEscape)) return FrameEnd::Quit;
  if (IsKeyDown(raw, key::kLeftControl) && IsKeyDown(raw, key::kTwo)) {
    media.SetWindowScale(2.0, -1.0);
  }

  SceneId before = game.scene.currentScene;
  if (!RunSceneBody(game)) return FrameEnd::Quit;
  NoteSceneChange(game, before);

  FlashOverlay(game.overlays, media, MakeColor(0, 0, 0));
  HowToOverlay(game.overlays, media, game.assets.imgHowTo);

  // Taken anew, because the body may already have changed the scene: a change by the tick is
  // traced apart from that one.
  before = game.scene.currentScene;
  TickSceneChange(game.scene);
  NoteSceneChange(game, before);
  return FrameEnd::Present;
}

}  // namespace hb
