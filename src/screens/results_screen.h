// The results screen: the round's figures revealed one by one, the rank
// title, the high-score table with the new entry blinking, and Start to go
// back to the title.
#pragma once

#include "game/fixed_text.h"
#include "game/online_status.h"
#include "game/rank_titles.h"
#include "game/services.h"
#include "game/simulation.h"

namespace hb {

// The scene timer values at which the figures show: the longest chain, the
// hit rate, then the score and the table, then the rank title at 0. A bang
// sounds with each figure, and once more when the timer stands at 1.
inline constexpr std::int32_t kShowComboAt = 90;
inline constexpr std::int32_t kShowHitRateAt = 60;
inline constexpr std::int32_t kShowScoreAt = 30;
inline constexpr std::int32_t kLastBangAt = 1;

// The results scene's part of a frame before its picture: the reveal bangs
// and Start.
void UpdateResultsScene(Simulation& sim, Services& io);
void DrawResults(const Simulation& sim, Media& media, const Assets& assets);
// The texts DrawResults draws, in each of their colors.
void ListResultsTexts(const Assets& assets, FixedTexts& texts);
// Whether the frame just run leaves the results on screen, with their
// online panel.
bool ResultsShowOnlinePanel(const Simulation& sim);

// A box on the screen: left <= x < right, top <= y < bottom.
struct ScreenBox {
  std::int32_t left, top, right, bottom;
};
// The online panel, its frame included: the free room at the bottom left,
// clear of the figures, the rank title, the table and the captions.
inline constexpr ScreenBox kOnlinePanelBox = {8, 310, 228, 470};

// One line of the online panel: a label and its value, or a value alone
// (label ""), in the value's color.
struct OnlinePanelRow {
  const char* label = "";
  char value[40] = {};
  Color color = 0;
};
inline constexpr int kOnlinePanelRows = 4;
// The panel's lines below its caption for a status; 0 for None, which
// shows no panel.
int OnlinePanelRowsOf(const OnlineStatus& online, OnlinePanelRow (&rows)[kOnlinePanelRows]);
// The panel on the last round's run, online only: the verdict, the rank,
// the player's best and the table's top. It is drawn over the frame's
// covers, after the frame's picture, and only reads `online`, which is no
// part of the simulation.
void DrawResultsOnlinePanel(const OnlineStatus& online, Media& media, const Assets& assets);
// The blink clock counts on after the picture.
void FinishResultsScene(Simulation& sim);

}  // namespace hb
