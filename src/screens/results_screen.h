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
// online line.
bool ResultsShowOnlineLine(const Simulation& sim);
// The line on the last round's run, online only. It is drawn over the
// frame's covers, after the frame's picture, and only reads `online`, which
// is no part of the simulation.
void DrawResultsOnlineLine(const OnlineStatus& online, Media& media);
// The blink clock counts on after the picture.
void FinishResultsScene(Simulation& sim);

}  // namespace hb
