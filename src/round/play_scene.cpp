// Placeholder until the round lands.
#include "round/play_scene.h"

namespace hb {

SceneId RunPlayScene(Game& game) {
  game.scene.playNextScene = ScenePlay;
  return game.scene.playNextScene;
}
void ResetRound(PlayState&, Random&) {}
void AssignSlotImages(PlayState&, const Assets&) {}

}  // namespace hb
