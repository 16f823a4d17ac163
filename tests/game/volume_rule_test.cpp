// The volume rule: base x setting x 255 / 10000.
#include <gtest/gtest.h>

#include "game/asset_catalogue.h"

namespace hb {
namespace {

TEST(VolumeRule, GivesTheVolumesOfTheSettings) {
  struct Case {
    std::int32_t base, setting, volume;
  };
  const Case cases[] = {
      {100, 100, 255},
      {80, 100, 204},
      {100, 50, 127},
      {80, 50, 102},
      {100, 1, 2},
      {100, 30, 76},
      {100, 40, 102},
      {80, 40, 81},
      {100, 0, 0},
      {80, 0, 0},
      {100, 150, 382},
      {100, -5, -12},
      {80, -5, -10},
      // Far out of range: the 32-bit product wraps instead of overflowing.
      {100, 84215, 214748},
      {100, 84216, -214745},
      {100, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeFor(c.base, c.setting), c.volume) << c.base << " x " << c.setting;
  }
}

}  // namespace
}  // namespace hb
