/*
 * Draws the panel and the large captions from the simulation, which it only reads. DrawHud paints
 * the box and its frame first, works out the seconds left once, then hands them to the panel texts
 * and the captions. The wording shown depends on roundFrame, sceneTimer and sceneChangeDelay. The
 * format strings are shared with ListHudTexts, so a text added to the drawing belongs in that list
 * as well.
 */
#include "round/hud.h"

#include "round/round_end.h"
#include "round/round_timing.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

// The field widths keep small numbers in place: a combo of 7 prints as two spaces and the 7. Each
// %ld needs a long, hence the casts at the calls.
constexpr const char* kComboFormat = "コンボ%3ld:%3ld";
constexpr const char* kTimeFormat = "残り時間%3ld秒";
constexpr const char* kTimeOver = "残り時間 余白";
constexpr const char* kScoresFormat = "スコア%4ld:%5ld";
constexpr const char* kScoreFormat = "スコア%4ld";
constexpr const char* kHitRateFormat = "命中率%3ld％";
constexpr const char* kStartCaption = "スタート";
constexpr const char* kEndCaption = "しゅーりょー";
constexpr Color kTextColor = MakeColor(0, 0, 0);

void DrawPanelTexts(const Simulation& sim, Media& media, const Assets& assets,
                    std::int32_t secondsLeft) {
  const RoundState& round = sim.play.round;
  const int font = assets.fontHud;
  const Color black = kTextColor;

  DrawFormattedText(media, 240, 20, black, font, kComboFormat, static_cast<long>(round.combo),
                    static_cast<long>(round.maxCombo));
  if (round.roundFrame < kTimeUpFrame) {
    DrawFormattedText(media, 80, 50, black, font, kTimeFormat, static_cast<long>(secondsLeft));
  } else {
    media.DrawTextWithFont(80, 50, kTimeOver, black, font);
  }

  // Running values, except on the scene's first frame and after the end.
  if (sim.scene.sceneChangeDelay == 0) {
    // Before the first shot the running score stands alone; from then on FinalScore for the counts
    // so far goes in front of it.
    if (round.shotCount != 0) {
      DrawFormattedText(media, 20, 20, black, font, kScoresFormat,
                        static_cast<long>(FinalScore(round.score, round.hitCount, round.shotCount,
                                                     round.maxCombo)),
                        static_cast<long>(round.score));
    } else {
      DrawFormattedText(media, 20, 20, black, font, kScoreFormat, static_cast<long>(round.score));
    }
    DrawFormattedText(media, 240, 50, black, font, kHitRateFormat,
                      static_cast<long>(HitRate(round.hitCount, round.shotCount)));
  }
  // Final values, once the round end has replaced the score.
  if (round.roundFrame >= kTimeUpFrame && sim.scene.sceneTimer != 0) {
    // FinishPlayScene advances roundFrame only while sceneTimer is 0, so a nonzero timer at this
    // frame count belongs to the round's end, not its intro. The score is then shown as it stands.
    DrawFormattedText(media, 240, 50, black, font, kHitRateFormat,
                      static_cast<long>(HitRate(round.hitCount, round.shotCount)));
    DrawFormattedText(media, 20, 20, black, font, kScoreFormat, static_cast<long>(round.score));
  }
}

void DrawCaptions(const Simulation& sim, Media& media, const Assets& assets,
                  std::int32_t secondsLeft) {
  const std::int32_t roundFrame = sim.play.round.roundFrame;
  const std::int32_t sceneTimer = sim.scene.sceneTimer;
  const int font = assets.fontBig;
  const Color black = kTextColor;

  if (sceneTimer >= 1 && sceneTimer <= kStartCaptionLastTimer) {
    media.DrawTextWithFont(300, 240, kStartCaption, black, font);
  }
  // With 120 seconds of 60 updates, the countdown starts at frame 7020: 120 - 117 = 3, while frame
  // 7019 still gives 4. The upper limit is needed because secondsLeft would go on falling with
  // later frames.
  if (secondsLeft <= 3 && roundFrame <= kTimeUpFrame) {
    DrawFormattedText(media, 280, 200, black, font, "%d", static_cast<int>(secondsLeft));
  }
  if (roundFrame >= kTimeUpFrame) {
    if (sceneTimer == 0) {
      DrawFormattedText(media, 280, 200, black, font, "%d", 0);
    } else {
      media.DrawTextWithFont(240, 200, kEndCaption, black, font);
    }
  }
}

}  // namespace

// Integer division drops the part second: frames 0 to 59 give 120, frame 60 gives 119. The result
// is not held at 0.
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

void ListHudTexts(const Assets& assets, FixedTexts& texts) {
  for (const char* text : {kComboFormat, kTimeFormat, kTimeOver, kScoresFormat, kScoreFormat,
                           kHitRateFormat, kNumberGlyphs}) {
    texts.push_back({assets.fontHud, text, kTextColor});
  }
  // The countdown's bare "%d" has no characters of its own, so kNumberGlyphs stands for it here.
  for (const char* text : {kStartCaption, kEndCaption, kNumberGlyphs}) {
    texts.push_back({assets.fontBig, text, kTextColor});
  }
}

}  // namespace hb
