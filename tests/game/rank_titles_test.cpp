// The rank titles a final score earns: where each begins, how they rise,
// and their width on the results screen's panel.
#include "game/rank_titles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace hb {
namespace {

// The number of a grade title such as "  ３級  " (3) for the grade word
// `grade`; 1 for "初段"; 0 when the title is no such grade.
int GradeNumber(const std::string& title, const std::string& grade) {
  const std::size_t at = title.find(grade);
  if (at == std::string::npos) return 0;
  if (at >= 3 && title.compare(at - 3, 3, "初") == 0) return 1;
  // The full-width digits １ to ９ are EF BC 91 to EF BC 99 in UTF-8.
  if (at < 3 || title.compare(at - 3, 2, "\xEF\xBC") != 0) return 0;
  const int digit = static_cast<unsigned char>(title[at - 1]) - 0x90;
  return digit >= 1 && digit <= 9 ? digit : 0;
}

TEST(RankTitles, AtAndJustBelowTheBoundaries) {
  struct Case {
    std::int32_t score;
    const char* title;
  };
  const Case cases[] = {
      {INT32_MAX, " 破壊神 "}, {10000, " 破壊神 "},     {9999, "  ７段  "}, {9500, "  ７段  "},
      {9499, "  ６段  "},      {6500, "  初段  "},      {6499, "  １級  "}, {5500, " 準１級 "},
      {5499, "  ２級  "},      {4500, " 準２級 "},      {4499, "  ３級  "}, {2000, "  ７級  "},
      {1999, "  ８級  "},      {1500, "  ８級  "},      {1499, "ランク外"}, {0, "ランク外"},
      {-1, "ランク外"},        {INT32_MIN, "ランク外"},
  };
  for (const Case& c : cases) EXPECT_STREQ(RankTitle(c.score), c.title) << c.score;
}

// Nineteen titles, one step up every 500 points from 1500 to 10000 and
// nowhere else; a title, once left behind, never comes back.
TEST(RankTitles, TheTitleRisesEveryFiveHundredPointsFromFifteenHundredToTenThousand) {
  std::vector<std::int32_t> changes;
  std::vector<std::string> titles = {RankTitle(-1000)};
  for (std::int32_t score = -999; score <= 12000; ++score) {
    const std::string title = RankTitle(score);
    if (title == titles.back()) continue;
    changes.push_back(score);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 0) << title << " again at " << score;
    titles.push_back(title);
  }
  std::vector<std::int32_t> expected;
  for (std::int32_t score = 1500; score <= 10000; score += 500) expected.push_back(score);
  EXPECT_EQ(changes, expected);
  EXPECT_EQ(titles.size(), 19u);

  // On the way up the kyu grades count down to １級 and then the dan grades
  // count up from 初段.
  int lastKyu = 10, lastDan = 1;
  for (const std::string& title : titles) {
    const int kyu = GradeNumber(title, "級");
    const int dan = GradeNumber(title, "段");
    if (kyu > 0) {
      EXPECT_LE(kyu, lastKyu) << title;
      EXPECT_EQ(lastDan, 1) << title << " after a dan grade";
      lastKyu = kyu;
    }
    if (dan > 1) {
      EXPECT_EQ(dan, lastDan + 1) << title;
      lastDan = dan;
    }
  }
  EXPECT_EQ(lastKyu, 1);
  EXPECT_EQ(lastDan, 7);
}

TEST(RankTitles, EveryTitleIsAsWideAsEightHalfWidthCharacters) {
  for (std::int32_t score = 0; score <= 10000; score += 500) {
    const std::string title = RankTitle(score);
    int width = 0;
    for (std::size_t i = 0; i < title.size();) {
      const bool ascii = static_cast<unsigned char>(title[i]) < 0x80;
      width += ascii ? 1 : 2;  // the others are three-byte full-width characters
      i += ascii ? 1 : 3;
    }
    EXPECT_EQ(width, 8) << title;
  }
}

}  // namespace
}  // namespace hb
