/*
 * Requests only fill the registers; ticks then count the delay down, switch currentScene just
 * before it ends and finally run the timer out.
 */
#include "game/scene_registers.h"

namespace hb {

const char* SceneName(SceneId scene) {
  switch (scene) {
    case SceneQuit:
      return "SceneQuit";
    case SceneTitle:
      return "SceneTitle";
    case SceneOptions:
      return "SceneOptions";
    case ScenePlay:
      return "ScenePlay";
    case SceneResults:
      return "SceneResults";
    case SceneReset:
      return "SceneReset";
  }
  return "SceneUnknown";
}

// A later request overwrites a pending one, but a cover flag already raised stays raised.
void RequestSceneChange(SceneRegisters& scene, OverlayState& overlays, const SceneChange& change) {
  scene.pendingScene = change.target;
  scene.sceneChangeDelay = change.delay;
  scene.sceneTimer = change.timer;
  if (change.cover == Cover::Flash) overlays.flashRequest = 1;
  if (change.cover == Cover::HowTo) overlays.howToRequest = 1;
}

void TickSceneChange(SceneRegisters& scene) {
  if (scene.sceneChangeDelay <= 0) {
    scene.sceneChangeDelay = 0;
  } else {
    scene.sceneChangeDelay -= 1;
    if (scene.sceneChangeDelay != 0) {
      // While a change is pending the timer stands still; the switch itself
      // happens when the delay passes from 2 to 1.
      if (scene.sceneChangeDelay == 1) scene.currentScene = scene.pendingScene;
      return;
    }
  }
  // The tick that takes the delay from 1 to 0 also gets here: after kStartRound, tick 39 switches
  // and tick 40 leaves the timer at 319.
  scene.sceneTimer = scene.sceneTimer > 0 ? scene.sceneTimer - 1 : 0;
}

}  // namespace hb
