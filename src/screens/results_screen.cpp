#include "screens/results_screen.h"

#include <cstdio>

#include "input/input.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

// Start counts only once the first frames of the screen have gone by.
constexpr std::int32_t kStartAfterFrame = 18;
// The round's own entry in the table blinks in red: hidden for the first 7
// frames of every 48.
constexpr std::int32_t kNewEntryBlinkPeriod = 48;
constexpr std::int32_t kNewEntryHiddenFrames = 7;
// "PUSH SPACE" blinks: hidden for the first 4 frames of every 20.
constexpr std::int32_t kPushBlinkPeriod = 20;
constexpr std::int32_t kPushHiddenFrames = 4;

constexpr const char* kComboLine = "コンボ数 %d";
constexpr const char* kHitRateLine = "命中率 %d％";
constexpr const char* kScoreLine = "スコア %d";
constexpr const char* kHighScoreCaption = "ハイスコア";
constexpr const char* kPushCaption = "PUSH SPACE";
constexpr Color kTextColor = MakeColor(0, 0, 0);
constexpr Color kShadowColor = MakeColor(0, 0, 0);
constexpr Color kNewEntryColor = MakeColor(215, 10, 10);
constexpr Color kHighScoreCaptionColor = MakeColor(220, 220, 120);
constexpr Color kPushCaptionColor = MakeColor(200, 20, 120);

// A text with a black shadow one pixel to the lower right.
void DrawShadowedText(Media& media, int font, int x, int y, const char* text, Color color) {
  media.DrawTextWithFont(x + 1, y + 1, text, kShadowColor, font);
  media.DrawTextWithFont(x, y, text, color, font);
}

}  // namespace

void UpdateResultsScene(Simulation& sim, Services& io) {
  SceneRegisters& scene = sim.scene;
  scene.resultsNextScene = SceneResults;
  const std::int32_t timer = scene.sceneTimer;
  if (timer == kShowComboAt || timer == kShowHitRateAt || timer == kShowScoreAt ||
      timer == kLastBangAt) {
    PlayGameSound(io, sndFire, PlayMode::Back);
  }
  if (SceneIsLive(scene) && sim.screens.resultsFrame > kStartAfterFrame &&
      IsPressed(sim.input, GameButton::Start)) {
    PlayGameSound(io, sndJingle2, PlayMode::Back);
    RequestSceneChange(scene, sim.overlays, kLeaveResults);
  }
}

void FinishResultsScene(Simulation& sim) {
  // Counts on for the blinks; after a year on this screen it starts over.
  std::int32_t& frame = sim.screens.resultsFrame;
  frame = frame < INT32_MAX ? frame + 1 : 0;
}

void DrawResults(const Simulation& sim, Media& media, const Assets& assets) {
  const RoundState& round = sim.play.round;
  const HighScoreTable& records = sim.records;
  const std::int32_t timer = sim.scene.sceneTimer;
  const std::int32_t frame = sim.screens.resultsFrame;
  const int font = assets.fontMenu;

  media.DrawImage(0, 0, assets.imgResultBack, false);

  DrawFramedPanel(media, 92, 52, 278, 178, 2);
  if (timer <= kShowComboAt)
    DrawFormattedText(media, 100, 60, kTextColor, font, kComboLine, round.maxCombo);
  if (timer <= kShowHitRateAt)
    DrawFormattedText(media, 100, 100, kTextColor, font, kHitRateLine, round.hitRate);
  if (timer <= kShowScoreAt)
    DrawFormattedText(media, 100, 140, kTextColor, font, kScoreLine, round.score);

  if (timer == 0) {
    DrawFramedPanel(media, 242, 262, 378, 308, 2);
    // Drawn as plain text: no title holds a '%'.
    media.DrawTextWithFont(250, 270, RankTitle(round.score), kTextColor, font);
  }

  DrawFramedPanel(media, 492, 72, 592, 382, 4);
  if (timer <= kShowScoreAt) {
    const bool newEntryShown = frame % kNewEntryBlinkPeriod >= kNewEntryHiddenFrames;
    for (std::int32_t i = 0; i < kHighScoreCount; ++i) {
      const bool isNew = i == records.newRankIndex;
      if (isNew && !newEntryShown) continue;
      DrawFormattedText(media, 500, 80 + 30 * i, isNew ? kNewEntryColor : kTextColor, font, "%d",
                        records.highScores[i]);
    }
  }

  DrawShadowedText(media, font, 470, 52, kHighScoreCaption, kHighScoreCaptionColor);

  // Blinks (shown 16 frames, hidden 4) once everything is out; steady after
  // Start.
  if ((timer == 0 && frame % kPushBlinkPeriod >= kPushHiddenFrames) ||
      sim.scene.sceneChangeDelay != 0) {
    DrawShadowedText(media, font, 230, 400, kPushCaption, kPushCaptionColor);
  }
}

bool ResultsShowOnlineLine(const Simulation& sim) { return sim.scene.currentScene == SceneResults; }

void DrawResultsOnlineLine(const OnlineStatus& online, Media& media) {
  char text[96];
  switch (online.kind) {
    case OnlineStatus::Kind::None:
      return;
    case OnlineStatus::Kind::Sending:
      std::snprintf(text, sizeof text, "オンライン: 送信中...");
      break;
    case OnlineStatus::Kind::Verified:
      std::snprintf(text, sizeof text, "オンライン: 認定 %lld位",
                    static_cast<long long>(online.rank));
      break;
    case OnlineStatus::Kind::Rejected:
      std::snprintf(text, sizeof text, "オンライン: 却下 (%s)", online.reason);
      break;
    case OnlineStatus::Kind::Offline:
      std::snprintf(text, sizeof text, "オフライン");
      break;
  }
  media.SetDefaultFontSize(16);
  media.DrawText(12, 456, text, MakeColor(255, 255, 255));
}

void ListResultsTexts(const Assets& assets, FixedTexts& texts) {
  const int font = assets.fontMenu;
  for (const char* line : {kComboLine, kHitRateLine, kScoreLine}) {
    texts.push_back({font, line, kTextColor});
  }
  for (const char* title : AllRankTitles()) texts.push_back({font, title, kTextColor});
  texts.push_back({font, kNumberGlyphs, kTextColor});
  texts.push_back({font, kNumberGlyphs, kNewEntryColor});
  texts.push_back({font, kHighScoreCaption, kShadowColor});
  texts.push_back({font, kHighScoreCaption, kHighScoreCaptionColor});
  texts.push_back({font, kPushCaption, kShadowColor});
  texts.push_back({font, kPushCaption, kPushCaptionColor});
}

}  // namespace hb
