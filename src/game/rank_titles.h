// The rank titles a final score earns on the results screen.
#pragma once

#include <cstdint>
#include <vector>

namespace hb {

// The title of the first row, best first, whose threshold `score` reaches;
// "ランク外" below the lowest. Every title is as wide as eight half-width
// characters.
const char* RankTitle(std::int32_t score);

// Every title RankTitle gives, best first.
std::vector<const char*> AllRankTitles();

}  // namespace hb
