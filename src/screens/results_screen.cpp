#include "screens/results_screen.h"

#include "screens/framed_panels.h"

namespace hb {
namespace {

// Start counts only once the first frames of the screen have gone by.
constexpr std::int32_t kStartAfterFrame = 18;

// A text with a black shadow one pixel to the lower right.
void DrawShadowedText(Game& game, int x, int y, const char* text, Colour colour) {
  game.media.DrawTextWithFont(x + 1, y + 1, text, MakeColor(0, 0, 0), game.assets.fontMenu);
  game.media.DrawTextWithFont(x, y, text, colour, game.assets.fontMenu);
}

}  // namespace

void RunResultsScene(Game& game) {
  SceneRegisters& scene = game.scene;
  const std::int32_t timer = scene.sceneTimer;
  // A bang with each figure revealed, and one more just before the rank.
  if (timer == 90 || timer == 60 || timer == 30 || timer == 1) {
    PlayGameSound(game, sndFire, PlayMode::Back);
  }
  if (timer == 0 && scene.sceneChangeDelay == 0 && game.screens.resultsFrame > kStartAfterFrame &&
      IsPressed(game.input, GameButton::Start)) {
    PlayGameSound(game, sndJingle2, PlayMode::Back);
    scene.sceneChangeDelay = 40;
    scene.sceneTimer = 20;
    game.overlays.flashRequest = 1;
    scene.pendingScene = SceneReset;
  }
  DrawResults(game);
}

void DrawResults(Game& game) {
  Media& media = game.media;
  const RoundState& round = game.play.round;
  const HighScoreTable& records = game.records;
  const std::int32_t timer = game.scene.sceneTimer;
  const std::int32_t frame = game.screens.resultsFrame;
  const Colour black = MakeColor(0, 0, 0);
  const int font = game.assets.fontMenu;

  media.DrawImage(0, 0, game.assets.imgResultBack, false);

  DrawFramedPanel(media, 92, 52, 278, 178, 2);
  if (timer <= 90) DrawFormattedText(media, 100, 60, black, font, "コンボ数 %d", round.maxCombo);
  if (timer <= 60) DrawFormattedText(media, 100, 100, black, font, "命中率 %d％", round.hitRate);
  if (timer <= 30) DrawFormattedText(media, 100, 140, black, font, "スコア %d", round.score);

  if (timer == 0) {
    DrawFramedPanel(media, 242, 262, 378, 308, 2);
    // Drawn as plain text: no title holds a '%'.
    media.DrawTextWithFont(250, 270, RankTitle(round.score), black, font);
  }

  DrawFramedPanel(media, 492, 72, 592, 382, 4);
  if (timer <= 30) {
    // The round's own entry blinks in red: shown 41 frames, hidden 7.
    const bool newEntryShown = frame % 48 > 6;
    for (std::int32_t i = 0; i < kHighScoreCount; ++i) {
      const bool isNew = i == records.newRankIndex;
      if (isNew && !newEntryShown) continue;
      DrawFormattedText(media, 500, 80 + 30 * i, isNew ? MakeColor(215, 10, 10) : black, font, "%d",
                        records.highScores[i]);
    }
  }

  DrawShadowedText(game, 470, 52, "ハイスコア", MakeColor(220, 220, 120));

  // Blinks (shown 16 frames, hidden 4) once everything is out; steady after
  // Start.
  if ((timer == 0 && frame % 20 > 3) || game.scene.sceneChangeDelay != 0) {
    DrawShadowedText(game, 230, 400, "PUSH SPACE", MakeColor(200, 20, 120));
  }
}

}  // namespace hb
