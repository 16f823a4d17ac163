// Which screen runs, and the registers through which screens ask to change.
#pragma once

#include <cstdint>

namespace hb {

enum SceneId : std::int32_t {
  SceneQuit = 0,
  SceneTitle = 1,
  SceneOptions = 2,
  ScenePlay = 3,
  SceneResults = 4,
  SceneReset = 5,
};

const char* SceneName(SceneId scene);

struct SceneRegisters {
  SceneId currentScene = SceneTitle;
  SceneId pendingScene = SceneTitle;
  std::int32_t sceneChangeDelay = 0;
  std::int32_t sceneTimer = 0;
  SceneId titleNextScene = SceneTitle;
  SceneId optionsNextScene = SceneTitle;
  SceneId playNextScene = SceneTitle;
  SceneId resultsNextScene = SceneTitle;
};

// Counts the scene change down by one frame and performs the switch.
void TickSceneChange(SceneRegisters& scene);

}  // namespace hb
