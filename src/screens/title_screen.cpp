#include "screens/title_screen.h"

#include "input/input.h"
#include "screens/menu_panel.h"

namespace hb {
namespace {

// Back from the options or from a round, the title music starts again when
// the scene timer stands here: on the last frame before the menu answers.
constexpr std::int32_t kTitleMusicAtTimer = 1;

constexpr const char* kTitle = "ハタケバスター";
constexpr Color kTitleColor = MakeColor(80, 200, 180);
constexpr Color kTitleOutlineColor = MakeColor(0, 0, 0);

}  // namespace

void UpdateTitleScene(Simulation& sim, Services& io) {
  SceneRegisters& scene = sim.scene;
  scene.titleNextScene = SceneTitle;
  if (SceneIsLive(scene)) {
    MoveMenuCursor(sim.screens.titleMenu, sim.input, io);
    ConfirmTitleMenu(sim, io);
  }
  if (scene.sceneTimer == kTitleMusicAtTimer) PlayGameSound(io, bgmTitle, PlayMode::Loop);
}

void ConfirmTitleMenu(Simulation& sim, Services& io) {
  if (!IsPressed(sim.input, GameButton::A)) return;
  PlayGameSound(io, sndConfirm, PlayMode::Back);
  switch (sim.screens.titleMenu.cursor) {
    case titleRowStart:  // the how-to picture covers the way into the round
      RequestSceneChange(sim.scene, sim.overlays, kStartRound);
      StopGameSound(io, bgmTitle);
      break;
    case titleRowOptions:
      RequestSceneChange(sim.scene, sim.overlays, kOpenOptions);
      StopGameSound(io, bgmTitle);
      break;
    case titleRowQuit:  // the program ends on the next frame, without a fade
      sim.scene.titleNextScene = SceneQuit;
      break;
    default:
      break;
  }
}

void DrawTitleScreen(const Simulation& sim, Media& media, const Assets& assets) {
  media.DrawImage(0, 0, assets.imgTitleBack, false);
  // Four black copies two pixels off on each diagonal outline the title.
  constexpr int kOutline[4][2] = {{78, 38}, {78, 42}, {82, 38}, {82, 42}};
  for (const auto& at : kOutline) {
    media.DrawTextWithFont(at[0], at[1], kTitle, kTitleOutlineColor, assets.fontTitle);
  }
  media.DrawTextWithFont(80, 40, kTitle, kTitleColor, assets.fontTitle);
  DrawMenuPanel(sim.screens.titleMenu, 140, 140, media, assets);
}

void ListTitleScreenTexts(const Simulation& sim, const Assets& assets, FixedTexts& texts) {
  texts.push_back({assets.fontTitle, kTitle, kTitleOutlineColor});
  texts.push_back({assets.fontTitle, kTitle, kTitleColor});
  ListMenuPanelTexts(sim.screens.titleMenu, assets, texts);
}

}  // namespace hb
