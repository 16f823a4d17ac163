#include "round/hud.h"

#include "round/round_end.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

constexpr std::int32_t kRoundSeconds = 120;
constexpr std::int32_t kTimeUpFrame = 7200;

void DrawPanelTexts(Game& game, std::int32_t secondsLeft) {
  Media& media = game.media;
  const RoundState& round = game.play.round;
  const int font = game.assets.fontHud;
  const Colour black = MakeColor(0, 0, 0);

  DrawFormattedText(media, 240, 20, black, font, "コンボ%3ld:%3ld", static_cast<long>(round.combo),
                    static_cast<long>(round.maxCombo));
  if (round.roundFrame < kTimeUpFrame) {
    DrawFormattedText(media, 80, 50, black, font, "残り時間%3ld秒", static_cast<long>(secondsLeft));
  } else {
    DrawFormattedText(media, 80, 50, black, font, "残り時間 余白");
  }

  // Running values, except on the scene's first frame and after the end.
  if (game.scene.sceneChangeDelay == 0) {
    if (round.shotCount != 0) {
      DrawFormattedText(media, 20, 20, black, font, "スコア%4ld:%5ld",
                        static_cast<long>(FinalScore(round.score, round.hitCount, round.shotCount,
                                                     round.maxCombo)),
                        static_cast<long>(round.score));
    } else {
      DrawFormattedText(media, 20, 20, black, font, "スコア%4ld", static_cast<long>(round.score));
    }
    DrawFormattedText(media, 240, 50, black, font, "命中率%3ld％",
                      static_cast<long>(HitRate(round.hitCount, round.shotCount)));
  }
  // Final values, once the round end has replaced the score.
  if (round.roundFrame >= kTimeUpFrame && game.scene.sceneTimer != 0) {
    DrawFormattedText(media, 240, 50, black, font, "命中率%3ld％",
                      static_cast<long>(HitRate(round.hitCount, round.shotCount)));
    DrawFormattedText(media, 20, 20, black, font, "スコア%4ld", static_cast<long>(round.score));
  }
}

void DrawCaptions(Game& game, std::int32_t secondsLeft) {
  Media& media = game.media;
  const std::int32_t roundFrame = game.play.round.roundFrame;
  const std::int32_t sceneTimer = game.scene.sceneTimer;
  const int font = game.assets.fontBig;
  const Colour black = MakeColor(0, 0, 0);

  if (sceneTimer >= 1 && sceneTimer <= 39) {
    DrawFormattedText(media, 300, 240, black, font, "スタート");
  }
  if (secondsLeft <= 3 && roundFrame <= kTimeUpFrame) {
    DrawFormattedText(media, 280, 200, black, font, "%d", static_cast<int>(secondsLeft));
  }
  if (roundFrame >= kTimeUpFrame) {
    if (sceneTimer == 0) {
      DrawFormattedText(media, 280, 200, black, font, "%d", 0);
    } else {
      DrawFormattedText(media, 240, 200, black, font, "しゅーりょー");
    }
  }
}

}  // namespace

std::int32_t SecondsLeft(std::int32_t roundFrame) { return kRoundSeconds - roundFrame / 60; }

void DrawHud(Game& game) {
  game.media.DrawFilledBox(14, 14, 400, 80, MakeColor(220, 220, 220));
  DrawRoundedFrame(game.media, 14, 14, 400, 80, 6, 4, MakeColor(80, 100, 180),
                   MakeColor(180, 200, 240));
  const std::int32_t secondsLeft = SecondsLeft(game.play.round.roundFrame);
  DrawPanelTexts(game, secondsLeft);
  DrawCaptions(game, secondsLeft);
}

}  // namespace hb
