#include "screens/options_screen.h"

#include "save/settings_file.h"

namespace hb {
namespace {

constexpr std::int32_t kRowSe = 0;
constexpr std::int32_t kRowBgm = 1;
constexpr std::int32_t kRowSeSet = 2;
// A held Left or Right steps once, then every frame from this many frames on.
constexpr std::int32_t kRepeatAfter = 30;

// One volume step on a due frame: down with Left, then up with Right, each
// applied at once. A stored volume outside 0..100 only moves back towards it.
void StepVolume(Game& game, std::int32_t& volume, void (*apply)(Game&)) {
  if (IsHeld(game.input, GameButton::Left) && volume > 0) {
    volume -= 1;
    apply(game);
  }
  if (IsHeld(game.input, GameButton::Right) && volume < 100) {
    volume += 1;
    apply(game);
  }
}

}  // namespace

void RunOptionsScene(Game& game) {
  game.scene.optionsNextScene = SceneOptions;
  if (game.scene.sceneChangeDelay == 0 && game.scene.sceneTimer == 0) UpdateOptions(game);
  game.media.DrawImage(0, 0, game.assets.imgOptionsBack, false);
  DrawOptions(game);
}

void UpdateOptions(Game& game) {
  ScreenState& screens = game.screens;
  Settings& settings = game.settings;
  MoveMenuCursor(game, screens.optionsMenu);
  const std::int32_t row = screens.optionsMenu.cursor;

  if (IsPressed(game.input, GameButton::A) && row == kRowSeSet) {
    settings.seSet = settings.seSet <= 1 ? settings.seSet + 1 : 0;
  }

  // Counted on every row, so a hold carried onto a volume row keeps its pace.
  screens.volumeHoldCounter =
      NextHold(screens.volumeHoldCounter,
               IsHeld(game.input, GameButton::Left) || IsHeld(game.input, GameButton::Right));
  const bool stepDue = screens.volumeHoldCounter == 1 || screens.volumeHoldCounter > kRepeatAfter;
  if (stepDue && row == kRowSe) StepVolume(game, settings.seVolume, ApplySeVolumes);
  if (stepDue && row == kRowBgm) StepVolume(game, settings.bgmVolume, ApplyBgmVolumes);

  if (IsPressed(game.input, GameButton::B)) {
    PlayGameSound(game, sndCancel, PlayMode::Back);
    game.scene.sceneChangeDelay = 40;
    game.scene.sceneTimer = 60;
    game.overlays.flashRequest = 1;
    WriteSettingsFile(game);
    game.scene.pendingScene = SceneTitle;
  }
}

void DrawOptions(Game& game) {
  const MenuPanel& menu = game.screens.optionsMenu;
  DrawMenuPanel(game, menu, 180, 100);
  const Settings& settings = game.settings;
  const Colour black = MakeColor(0, 0, 0);
  const int font = game.assets.fontMenu;
  const std::int32_t valueX = menu.x + 100;
  DrawFormattedText(game.media, valueX, menu.y, black, font, "%d％", settings.seVolume);
  DrawFormattedText(game.media, valueX, menu.y + menu.rowPitch, black, font, "%d％",
                    settings.bgmVolume);
  DrawFormattedText(game.media, valueX, menu.y + 2 * menu.rowPitch, black, font, "%d",
                    settings.seSet);
}

}  // namespace hb
