#include "screens/results_screen.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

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

// The online panel: a caption and four lines of label and value in the HUD
// font, black (the figures' own colour) on the framed panel's lilac (every
// pair at least 4.5:1).
constexpr std::int32_t kFrameOutside = 4;
constexpr std::int32_t kPanelInset = 8;
constexpr std::int32_t kPanelLinePitch = 27;
constexpr std::int32_t kPanelValueAt = 86;
constexpr const char* kOnlineCaption = "オンライン";
constexpr const char* kOnlineVerdictLabel = "判定";
constexpr const char* kOnlineRankLabel = "順位";
constexpr const char* kOnlineBestLabel = "ベスト";
constexpr const char* kOnlineTopLabel = "トップ";
constexpr const char* kOnlineSending = "送信中...";
constexpr const char* kOnlineVerified = "認定";
constexpr const char* kOnlineRejected = "却下";
constexpr const char* kOnlineOffline = "オフライン";
constexpr const char* kOnlineUnknown = "-";
// A figure too long for the panel's line is shown as its most.
constexpr std::int64_t kMostOnlineFigure = 99999999;
// What a reason code from the server may be written with.
constexpr const char* kReasonGlyphs = "()_ .-?abcdefghijklmnopqrstuvwxyz0123456789";
constexpr Color kOnlineCaptionColor = MakeColor(80, 40, 80);
constexpr Color kVerifiedColor = MakeColor(0, 90, 30);
constexpr Color kRejectedColor = MakeColor(160, 0, 0);

void FormatOnlineFigure(char* out, std::size_t size, std::int64_t figure, const char* unit) {
  if (figure > kMostOnlineFigure) {
    std::snprintf(out, size, "%lld+%s", static_cast<long long>(kMostOnlineFigure), unit);
  } else {
    std::snprintf(out, size, "%lld%s", static_cast<long long>(figure), unit);
  }
}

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

bool ResultsShowOnlinePanel(const Simulation& sim) {
  return sim.scene.currentScene == SceneResults;
}

int OnlinePanelRowsOf(const OnlineStatus& online, OnlinePanelRow (&rows)[kOnlinePanelRows]) {
  for (OnlinePanelRow& row : rows) row = OnlinePanelRow{};
  if (online.kind == OnlineStatus::Kind::None) return 0;
  OnlinePanelRow& verdict = rows[0];
  OnlinePanelRow& rank = rows[1];
  verdict.label = kOnlineVerdictLabel;
  rank.label = kOnlineRankLabel;
  verdict.color = kTextColor;
  rank.color = kTextColor;
  std::snprintf(rank.value, sizeof rank.value, "%s", kOnlineUnknown);
  switch (online.kind) {
    case OnlineStatus::Kind::None:
      break;
    case OnlineStatus::Kind::Sending:
      std::snprintf(verdict.value, sizeof verdict.value, "%s", kOnlineSending);
      break;
    case OnlineStatus::Kind::Verified:
      std::snprintf(verdict.value, sizeof verdict.value, "%s", kOnlineVerified);
      verdict.color = kVerifiedColor;
      if (online.rank > 0) FormatOnlineFigure(rank.value, sizeof rank.value, online.rank, "位");
      break;
    case OnlineStatus::Kind::Rejected:
      // The reason takes the rank's line: a rejected run has none.
      std::snprintf(verdict.value, sizeof verdict.value, "%s", kOnlineRejected);
      verdict.color = kRejectedColor;
      rank.label = "";
      rank.color = kRejectedColor;
      std::snprintf(rank.value, sizeof rank.value, "(%s)", online.reason);
      // Only the glyphs made ready at start-up: a server's odd word costs
      // no frame a glyph.
      for (char* c = rank.value + 1; *c != '\0' && c[1] != '\0'; ++c) {
        if (std::strchr(kReasonGlyphs, *c) == nullptr) *c = '?';
      }
      break;
    case OnlineStatus::Kind::Offline:
      std::snprintf(verdict.value, sizeof verdict.value, "%s", kOnlineOffline);
      break;
  }
  const std::int64_t figures[] = {online.best, online.top};
  const char* const labels[] = {kOnlineBestLabel, kOnlineTopLabel};
  for (int i = 0; i < 2; ++i) {
    OnlinePanelRow& row = rows[2 + i];
    row.label = labels[i];
    row.color = kTextColor;
    if (figures[i] >= 0) {
      FormatOnlineFigure(row.value, sizeof row.value, figures[i], "");
    } else {
      std::snprintf(row.value, sizeof row.value, "%s", kOnlineUnknown);
    }
  }
  return kOnlinePanelRows;
}

void DrawResultsOnlinePanel(const OnlineStatus& online, Media& media, const Assets& assets) {
  OnlinePanelRow rows[kOnlinePanelRows];
  const int count = OnlinePanelRowsOf(online, rows);
  if (count == 0) return;
  // The framed panel's band reaches half its width outside the box drawn.
  const ScreenBox& box = kOnlinePanelBox;
  const std::int32_t left = box.left + kFrameOutside;
  const std::int32_t top = box.top + kFrameOutside;
  DrawFramedPanel(media, left, top, box.right - kFrameOutside, box.bottom - kFrameOutside, 2);
  const int font = assets.fontHud;
  media.DrawTextWithFont(left + kPanelInset, top + kPanelInset, kOnlineCaption, kOnlineCaptionColor,
                         font);
  for (int i = 0; i < count; ++i) {
    const OnlinePanelRow& row = rows[i];
    const std::int32_t y = top + kPanelInset + kPanelLinePitch * (i + 1);
    if (row.label[0] != '\0') {
      media.DrawTextWithFont(left + kPanelInset, y, row.label, kTextColor, font);
    }
    const std::int32_t x = row.label[0] != '\0' ? left + kPanelValueAt : left + kPanelInset;
    media.DrawTextWithFont(x, y, row.value, row.color, font);
  }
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
  // The online panel's, prepared offline too: they draw nothing then.
  const int hud = assets.fontHud;
  texts.push_back({hud, kOnlineCaption, kOnlineCaptionColor});
  for (const char* text : {kOnlineVerdictLabel, kOnlineRankLabel, kOnlineBestLabel, kOnlineTopLabel,
                           kOnlineSending, kOnlineOffline, kOnlineUnknown}) {
    texts.push_back({hud, text, kTextColor});
  }
  texts.push_back({hud, kOnlineVerified, kVerifiedColor});
  texts.push_back({hud, kOnlineRejected, kRejectedColor});
  texts.push_back({hud, kNumberGlyphs, kTextColor});
  texts.push_back({hud, "+位", kTextColor});
  texts.push_back({hud, kReasonGlyphs, kRejectedColor});
}

}  // namespace hb
