// Which screen runs, the registers through which screens ask to change, and
// every change the game asks for.
#pragma once

#include <cstdint>

#include "game/overlay_state.h"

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

// A scene's input and its rules run only while no change is pending and the
// scene timer has run out.
inline bool SceneIsLive(const SceneRegisters& scene) {
  return scene.sceneChangeDelay == 0 && scene.sceneTimer == 0;
}

// Which cover hides a change.
enum class Cover { None, Flash, HowTo };

// A change of scene: the switch comes `delay` frames on (at least 2, as a
// delay of 1 is never counted down to), and the new scene then waits `timer`
// frames before it takes input.
struct SceneChange {
  SceneId target;
  std::int32_t delay;
  std::int32_t timer;
  Cover cover;
};

// Every change the game asks for.
inline constexpr SceneChange kStartRound{ScenePlay, 40, 320, Cover::HowTo};
inline constexpr SceneChange kOpenOptions{SceneOptions, 40, 40, Cover::Flash};
inline constexpr SceneChange kLeaveOptions{SceneTitle, 40, 60, Cover::Flash};
inline constexpr SceneChange kLeaveResults{SceneReset, 40, 20, Cover::Flash};
// The round end asks for its flash later, when the delay has counted down to
// kRoundEndFlashAt, so the last picture of the round stays up a while.
inline constexpr SceneChange kShowResults{SceneResults, 180, 120, Cover::None};
inline constexpr std::int32_t kRoundEndFlashAt = 40;

// Asks for `change`, with its cover.
void RequestSceneChange(SceneRegisters& scene, OverlayState& overlays, const SceneChange& change);

// Counts the scene change down by one frame and performs the switch.
void TickSceneChange(SceneRegisters& scene);

}  // namespace hb
