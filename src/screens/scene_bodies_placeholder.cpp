// Placeholder until the screens land.
#include "screens/menu_panel.h"
#include "screens/options_screen.h"
#include "screens/results_screen.h"
#include "screens/title_screen.h"

namespace hb {

// Names its own scene as the next one and reads no input.
void RunTitleScene(Game& game) { game.scene.titleNextScene = SceneTitle; }
void RunOptionsScene(Game& game) { game.scene.optionsNextScene = SceneOptions; }
// Unlike the two above, sets no next scene.
void RunResultsScene(Game&) {}
void MoveMenuCursor(Game&, MenuPanel&) {}
void DrawMenuPanel(Game&, const MenuPanel&, std::int32_t, std::int32_t) {}

}  // namespace hb
