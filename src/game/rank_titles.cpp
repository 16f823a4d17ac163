/*
 * Turns a score into a title by walking a table from the highest threshold down.
 */
#include "game/rank_titles.h"

namespace hb {
namespace {

struct RankRow {
  std::int32_t threshold;
  const char* title;
};

// Thresholds must stay in descending order, since the first one reached wins: 9700 misses 10000
// and takes the 9500 row.
constexpr RankRow kRankRows[] = {
    {10000, " 破壊神 "}, {9500, "  ７段  "}, {9000, "  ６段  "}, {8500, "  ５段  "},
    {8000, "  ４段  "},  {7500, "  ３段  "}, {7000, "  ２段  "}, {6500, "  初段  "},
    {6000, "  １級  "},  {5500, " 準１級 "}, {5000, "  ２級  "}, {4500, " 準２級 "},
    {4000, "  ３級  "},  {3500, "  ４級  "}, {3000, "  ５級  "}, {2500, "  ６級  "},
    {2000, "  ７級  "},  {1500, "  ８級  "},
};

constexpr const char* kUnranked = "ランク外";

}  // namespace

const char* RankTitle(std::int32_t score) {
  for (const RankRow& row : kRankRows) {
    if (score >= row.threshold) return row.title;
  }
  // Reached by any score below 1500, negative ones included.
  return kUnranked;
}

std::vector<const char*> AllRankTitles() {
  std::vector<const char*> titles;
  for (const RankRow& row : kRankRows) titles.push_back(row.title);
  titles.push_back(kUnranked);
  return titles;
}

}  // namespace hb
