#include "screens/options_screen.h"

#include "input/input.h"
#include "save/settings_file.h"
#include "screens/menu_panel.h"

namespace hb {
namespace {

// A held Left or Right steps once, then every frame from this many frames on.
constexpr std::int32_t kRepeatAfter = 30;
constexpr std::int32_t kVolumeMax = 100;
constexpr std::int32_t kSeSetCount = 3;

constexpr const char* kVolumeFormat = "%d％";
constexpr Color kValueColor = MakeColor(0, 0, 0);

// One volume step on a due frame: down with Left, then up with Right, each
// applied at once. A stored volume outside 0..100 only moves back towards it.
void StepVolume(const InputState& input, std::int32_t& volume, Services& io,
                const Settings& settings, void (*apply)(Services&, const Settings&)) {
  if (IsHeld(input, GameButton::Left) && volume > 0) {
    volume -= 1;
    apply(io, settings);
  }
  if (IsHeld(input, GameButton::Right) && volume < kVolumeMax) {
    volume += 1;
    apply(io, settings);
  }
}

}  // namespace

void UpdateOptionsScene(Simulation& sim, Services& io) {
  sim.scene.optionsNextScene = SceneOptions;
  if (SceneIsLive(sim.scene)) UpdateOptions(sim, io);
}

void UpdateOptions(Simulation& sim, Services& io) {
  ScreenState& screens = sim.screens;
  Settings& settings = sim.settings;
  const InputState& input = sim.input;
  MoveMenuCursor(screens.optionsMenu, input, io);
  const std::int32_t row = screens.optionsMenu.cursor;

  // The sets go round 0, 1, 2; a stored set out of range starts again at 0.
  if (IsPressed(input, GameButton::A) && row == optionsRowSeSet) {
    settings.seSet = settings.seSet < kSeSetCount - 1 ? settings.seSet + 1 : 0;
  }

  // Counted on every row, so a hold carried onto a volume row keeps its pace.
  screens.volumeHoldCounter =
      NextHold(screens.volumeHoldCounter,
               IsHeld(input, GameButton::Left) || IsHeld(input, GameButton::Right));
  const bool stepDue = screens.volumeHoldCounter == 1 || screens.volumeHoldCounter > kRepeatAfter;
  if (stepDue && row == optionsRowSe) {
    StepVolume(input, settings.seVolume, io, settings, ApplySeVolumes);
  }
  if (stepDue && row == optionsRowBgm) {
    StepVolume(input, settings.bgmVolume, io, settings, ApplyBgmVolumes);
  }

  if (IsPressed(input, GameButton::B)) {
    PlayGameSound(io, sndCancel, PlayMode::Back);
    RequestSceneChange(sim.scene, sim.overlays, kLeaveOptions);
    WriteSettingsFile(io, settings);
  }
}

void DrawOptionsScreen(const Simulation& sim, Media& media, const Assets& assets) {
  media.DrawImage(0, 0, assets.imgOptionsBack, false);
  const MenuPanel& menu = sim.screens.optionsMenu;
  DrawMenuPanel(menu, 180, 100, media, assets);
  const Settings& settings = sim.settings;
  const int font = assets.fontMenu;
  const std::int32_t valueX = menu.x + 100;
  DrawFormattedText(media, valueX, menu.y, kValueColor, font, kVolumeFormat, settings.seVolume);
  DrawFormattedText(media, valueX, menu.y + menu.rowPitch, kValueColor, font, kVolumeFormat,
                    settings.bgmVolume);
  DrawFormattedText(media, valueX, menu.y + 2 * menu.rowPitch, kValueColor, font, "%d",
                    settings.seSet);
}

void ListOptionsScreenTexts(const Simulation& sim, const Assets& assets, FixedTexts& texts) {
  ListMenuPanelTexts(sim.screens.optionsMenu, assets, texts);
  texts.push_back({assets.fontMenu, kVolumeFormat, kValueColor});
  texts.push_back({assets.fontMenu, kNumberGlyphs, kValueColor});
}

}  // namespace hb
