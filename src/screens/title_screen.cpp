#include "screens/title_screen.h"

namespace hb {

void RunTitleScene(Game& game) {
  SceneRegisters& scene = game.scene;
  scene.titleNextScene = SceneTitle;
  if (scene.sceneChangeDelay == 0 && scene.sceneTimer == 0) {
    MoveMenuCursor(game, game.screens.titleMenu);
    ConfirmTitleMenu(game);
  }
  // Back from the options or from a round: the title music starts again on
  // the last frame before the menu answers.
  if (scene.sceneTimer == 1) PlayGameSound(game, bgmTitle, PlayMode::Loop);
  DrawTitleScreen(game);
}

void ConfirmTitleMenu(Game& game) {
  if (!IsPressed(game.input, GameButton::A)) return;
  PlayGameSound(game, sndConfirm, PlayMode::Back);
  SceneRegisters& scene = game.scene;
  switch (game.screens.titleMenu.cursor) {
    case 0:  // "スタート": the how-to picture covers the way into the round
      game.overlays.howToRequest = 1;
      scene.sceneChangeDelay = 40;
      scene.sceneTimer = 320;
      StopGameSound(game, bgmTitle);
      scene.pendingScene = ScenePlay;
      break;
    case 1:  // "設定"
      scene.sceneChangeDelay = 40;
      scene.sceneTimer = 40;
      game.overlays.flashRequest = 1;
      StopGameSound(game, bgmTitle);
      scene.pendingScene = SceneOptions;
      break;
    case 2:  // "終了": the program ends on the next frame, without a fade
      scene.titleNextScene = SceneQuit;
      break;
    default:
      break;
  }
}

void DrawTitleScreen(Game& game) {
  Media& media = game.media;
  media.DrawImage(0, 0, game.assets.imgTitleBack, false);
  // Four black copies two pixels off on each diagonal outline the title.
  constexpr const char* kTitle = "ハタケバスター";
  constexpr int kOutline[4][2] = {{78, 38}, {78, 42}, {82, 38}, {82, 42}};
  for (const auto& at : kOutline) {
    media.DrawTextWithFont(at[0], at[1], kTitle, MakeColor(0, 0, 0), game.assets.fontTitle);
  }
  media.DrawTextWithFont(80, 40, kTitle, MakeColor(80, 200, 180), game.assets.fontTitle);
  DrawMenuPanel(game, game.screens.titleMenu, 140, 140);
}

}  // namespace hb
