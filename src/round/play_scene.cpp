#include "round/play_scene.h"

#include "round/play_field_drawing.h"
#include "round/round_arithmetic.h"
#include "round/round_update.h"

namespace hb {

SceneId RunPlayScene(Game& game) {
  SceneRegisters& scene = game.scene;
  RoundState& round = game.play.round;
  scene.playNextScene = ScenePlay;

  // The round moves only once the intro is over and until it has ended.
  if (scene.sceneTimer == 0 && scene.sceneChangeDelay == 0) {
    if (round.paused) {
      // The resuming frame moves nothing.
      if (IsPressed(game.input, GameButton::Start)) round.paused = false;
    } else {
      // The pausing frame still runs its update.
      if (IsPressed(game.input, GameButton::Start)) round.paused = true;
      UpdateRound(game);
    }
  }

  // The intro's music and jingle, and the flash before the results.
  if (scene.sceneTimer == 1) PlayGameSound(game, bgmPlay, PlayMode::Loop);
  if (scene.sceneTimer == 40) PlayGameSound(game, sndJingle1, PlayMode::Back);
  if (scene.sceneChangeDelay == 40) game.overlays.flashRequest = 1;

  DrawPlayField(game);
  if (round.paused) {
    DrawFormattedText(game.media, 200, 240, MakeColor(0, 0, 0), game.assets.fontBig, "きゅうけい");
  }
  if (scene.sceneTimer == 0 && !round.paused) round.roundFrame = WrappingAdd(round.roundFrame, 1);
  return scene.playNextScene;
}

}  // namespace hb
