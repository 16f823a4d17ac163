#include "round/hud.h"

#include "round/round_end.h"
#include "round/round_timing.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

void DrawPanelTexts(const Simulation& sim, Media& media, const Assets& assets,
                    std::int32_t secondsLeft) {
  const RoundState& round = sim.play.round;
  const int font = assets.fontHud;
  const Color black = MakeColor(0, 0, 0);

  DrawFormattedText(media, 240, 20, black, font, "コンボ%3ld:%3ld", static_cast<long>(round.combo),
                    static_cast<long>(round.maxCombo));
  if (round.roundFrame < kTimeUpFrame) {
    DrawFormattedText(media, 80, 50, black, font, "残り時間%3ld秒", static_cast<long>(secondsLeft));
  } else {
    DrawFormattedText(media, 80, 50, black, font, "残り時間 余白");
  }

  // Running values, except on the scene's first frame and after the end.
  if (sim.scene.sceneChangeDelay == 0) {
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
  if (round.roundFrame >= kTimeUpFrame && sim.scene.sceneTimer != 0) {
    DrawFormattedText(media, 240, 50, black, font, "命中率%3ld％",
                      static_cast<long>(HitRate(round.hitCount, round.shotCount)));
    DrawFormattedText(media, 20, 20, black, font, "スコア%4ld", static_cast<long>(round.score));
  }
}

void DrawCaptions(const Simulation& sim, Media& media, const Assets& assets,
                  std::int32_t secondsLeft) {
  const std::int32_t roundFrame = sim.play.round.roundFrame;
  const std::int32_t sceneTimer = sim.scene.sceneTimer;
  const int font = assets.fontBig;
  const Color black = MakeColor(0, 0, 0);

  if (sceneTimer >= 1 && sceneTimer <= kStartCaptionLastTimer) {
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

std::int32_t SecondsLeft(std::int32_t roundFrame) {
  return kRoundSeconds - roundFrame / kUpdatesPerSecond;
}

void DrawHud(const Simulation& sim, Media& media, const Assets& assets) {
  media.DrawFilledBox(14, 14, 400, 80, MakeColor(220, 220, 220));
  DrawRoundedFrame(media, 14, 14, 400, 80, 6, 4, MakeColor(80, 100, 180), MakeColor(180, 200, 240));
  const std::int32_t secondsLeft = SecondsLeft(sim.play.round.roundFrame);
  DrawPanelTexts(sim, media, assets, secondsLeft);
  DrawCaptions(sim, media, assets, secondsLeft);
}

}  // namespace hb
