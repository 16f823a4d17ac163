/*
 * Routes each part of a frame to the functions of the scene it is given, with one switch per part.
 * Update and finish may change the simulation, while drawing reads it as const. The finish step
 * writes currentScene, so a change of scene takes hold only after the old scene's picture.
 */
#include "frame/scene_dispatch.h"

#include "round/play_scene.h"
#include "screens/options_screen.h"
#include "screens/results_screen.h"
#include "screens/title_screen.h"

namespace hb {

void UpdateSceneBody(SceneId scene, Simulation& sim, Services& io) {
  switch (scene) {
    case SceneTitle:
      UpdateTitleScene(sim, io);
      break;
    case SceneOptions:
      UpdateOptionsScene(sim, io);
      break;
    case ScenePlay:
      UpdatePlayScene(sim, io);
      break;
    case SceneResults:
      UpdateResultsScene(sim, io);
      break;
    case SceneReset:
      ResetRound(sim.play, sim.rng);
      break;
    case SceneQuit:
      break;
  }
}

void DrawSceneBody(SceneId scene, const Simulation& sim, Media& media, const Assets& assets) {
  switch (scene) {
    case SceneTitle:
      DrawTitleScreen(sim, media, assets);
      break;
    case SceneOptions:
      DrawOptionsScreen(sim, media, assets);
      break;
    case ScenePlay:
      DrawPlayScene(sim, media, assets);
      break;
    case SceneResults:
      DrawResults(sim, media, assets);
      break;
    case SceneReset:  // the reset frame shows the cleared screen
    case SceneQuit:
      break;
  }
}

// Takes no scene: the texts of all four drawn scenes are gathered in one call, whichever scene is
// current.
void ListSceneTexts(const Simulation& sim, const Assets& assets, FixedTexts& texts) {
  ListTitleScreenTexts(sim, assets, texts);
  ListOptionsScreenTexts(sim, assets, texts);
  ListPlaySceneTexts(assets, texts);
  ListResultsTexts(assets, texts);
}

void FinishSceneBody(SceneId scene, Simulation& sim) {
  SceneRegisters& registers = sim.scene;
  switch (scene) {
    case SceneTitle:
      registers.currentScene = registers.titleNextScene;
      break;
    case SceneOptions:
      registers.currentScene = registers.optionsNextScene;
      break;
    case ScenePlay:
      registers.currentScene = FinishPlayScene(sim);
      break;
    case SceneResults:
      // This must run before the next line, which reads the simulation it may have changed.
      FinishResultsScene(sim);
      registers.currentScene = registers.resultsNextScene;
      break;
    // The reset scene lasts one frame: its update clears the round, and this leads on to the
    // title.
    case SceneReset:
      registers.currentScene = SceneTitle;
      break;
    // currentScene is left as it is, so quitting is not undone here.
    case SceneQuit:
      break;
  }
}

}  // namespace hb
