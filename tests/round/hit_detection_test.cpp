// The two hit zones, the scoring of a hit and its popup and sound.
#include "round/hit_detection.h"

#include <cstdint>
#include <limits>
#include <random>

#include "game/arithmetic.h"
#include "round/round_update.h"
#include "round_test_support.h"

namespace hb::testing {
namespace {

// A falling tomato at (100, 100): upper zone centre (106, 96), radius 24 with
// a start-size potato; lower zone centre (106, 124), radius 20. A potato's
// point is its position + (10, 4).
Tomato TomatoAt100() {
  Tomato t;
  t.x = 100.0f;
  t.y = 100.0f;
  t.falling = true;
  return t;
}
Shot ShotWithPointAt(float px, float py) {
  Shot s;
  s.x = px - 10.0f;
  s.y = py - 4.0f;
  s.flying = true;
  return s;
}

// What a hit in each zone leaves in lastHitKind, and the cell of the tomato
// strip that its splat shows (the fourth for the upper zone, the fifth for
// the lower).
std::int32_t KindAfterHit(HitZone zone) { return zone == HitZone::Upper ? 4 : 5; }
std::int32_t SplatCell(HitZone zone) { return zone == HitZone::Upper ? 3 : 4; }

TEST(HitZones, BoundariesCountAndTheUpperZoneWins) {
  struct Case {
    const char* what;
    float px, py;
    HitZone zone;
  };
  for (const Case c : {
           Case{"upper, exactly 24 left", 82.0f, 96.0f, HitZone::Upper},
           Case{"24.5 left: outside both", 81.5f, 96.0f, HitZone::None},
           Case{"upper, exactly 24 above", 106.0f, 72.0f, HitZone::Upper},
           Case{"24.5 below the upper centre: lower zone", 106.0f, 120.5f, HitZone::Lower},
           Case{"between both centres: upper wins", 106.0f, 110.0f, HitZone::Upper},
           Case{"lower, exactly 20 below", 106.0f, 144.0f, HitZone::Lower},
           Case{"20.5 below the lower centre", 106.0f, 144.5f, HitZone::None},
           Case{"lower, exactly 20 right", 126.0f, 124.0f, HitZone::Lower},
           Case{"lower, exactly 20 on the 12-16 diagonal", 118.0f, 140.0f, HitZone::Lower},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindHitZone(TomatoAt100(), ShotWithPointAt(c.px, c.py)), c.zone);
  }
}

// The zone test as the rule is written, the distance's square whole.
bool InZoneAsWritten(const Tomato& t, const Shot& s, float zoneDy, float zoneShrink) {
  const float dy = (t.y + zoneDy) - (s.y + 4.0f);
  const float dx = (t.x + 6.0f) - (s.x + 10.0f);
  const float r = (t.size - zoneShrink) + (s.size - 8.0f);
  return dy * dy + dx * dx <= r * r;
}

HitZone ZoneAsWritten(const Tomato& t, const Shot& s) {
  if (InZoneAsWritten(t, s, -4.0f, 16.0f)) return HitZone::Upper;
  if (InZoneAsWritten(t, s, 24.0f, 20.0f)) return HitZone::Lower;
  return HitZone::None;
}

// Pairs of every kind, near and far, on and around the zones' edges, of
// any size, with zeros of either sign, infinities, NaNs and values whose
// squares round or overflow: the zone found is the rule's.
TEST(HitZones, AreTheRuleAsWrittenForAnyPair) {
  std::mt19937 random(27);
  auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto any = [&](float near) -> float {
    if (chance(5)) return chance(50) ? 0.0f : -0.0f;
    if (chance(3)) return chance(50) ? std::numeric_limits<float>::infinity() : -near * 1e38f;
    if (chance(2)) return std::numeric_limits<float>::quiet_NaN();
    if (chance(20)) return near + static_cast<float>(static_cast<int>(random() % 97) - 48) * 0.5f;
    if (chance(10)) return near * 3e18f;
    return near + std::uniform_real_distribution<float>(-60.0f, 60.0f)(random);
  };
  int hits = 0;
  for (int i = 0; i < 200000; ++i) {
    Tomato t;
    Shot s;
    t.x = any(100.0f);
    t.y = any(100.0f);
    t.size = chance(70) ? 32.0f : any(32.0f);
    s.size = chance(70) ? 16.0f : any(16.0f);
    s.x = any(t.x - 4.0f);
    s.y = any(t.y + (chance(50) ? -8.0f : 20.0f));
    const HitZone zone = ZoneAsWritten(t, s);
    hits += zone != HitZone::None ? 1 : 0;
    ASSERT_EQ(FindHitZone(t, s), zone)
        << t.x << " " << t.y << " " << t.size << " / " << s.x << " " << s.y << " " << s.size;
  }
  EXPECT_GT(hits, 20000);
}

class HitTest : public RoundTest {
 protected:
  // Puts a falling tomato in slot `t` and a flying potato in slot `s` whose
  // point lies on the zone's centre.
  void Place(int t, int s, HitZone zone) {
    play.tomatoes[t] = TomatoAt100();
    play.shots[s] = ShotWithPointAt(106.0f, zone == HitZone::Upper ? 96.0f : 124.0f);
  }
};

TEST_F(HitTest, FirstHitScoresByZoneAndChain) {
  struct Case {
    std::int32_t k;
    HitZone zone;
    std::int32_t points;
    double popupVy;  // rounded to float once
  };
  for (const Case c : {Case{1, HitZone::Upper, 30, -1.55}, Case{1, HitZone::Lower, 10, -1.35},
                       Case{5, HitZone::Upper, 32, -1.77}, Case{5, HitZone::Lower, 11, -1.56},
                       Case{10, HitZone::Upper, 34, -2.04}, Case{10, HitZone::Lower, 12, -1.82},
                       Case{30, HitZone::Upper, 42, -3.12}, Case{30, HitZone::Lower, 16, -2.86},
                       Case{40, HitZone::Upper, 46, -3.16}}) {
    SCOPED_TRACE(::testing::Message() << "k " << c.k << " zone " << static_cast<int>(c.zone));
    ResetRound(play, sim.rng);
    round.combo = c.k - 1;
    round.score = 100;
    Place(7, 3, c.zone);
    TestHit(play, sim.settings.seSet, 7, 3, io);

    const Tomato& t = play.tomatoes[7];
    EXPECT_EQ(t.points, c.points);
    EXPECT_EQ(round.score, 100 + c.points);
    EXPECT_EQ(round.hitCount, 1);
    EXPECT_EQ(round.combo, c.k);
    EXPECT_EQ(round.lastHitKind, KindAfterHit(c.zone));
    EXPECT_TRUE(!t.falling && t.splatted);
    EXPECT_TRUE(!play.shots[3].flying && play.shots[3].spent);
    EXPECT_EQ(t.vx, 12.5f);
    EXPECT_EQ(t.vy, 0.0f);
    EXPECT_EQ(t.image, SplatCell(c.zone));

    const ScorePopup& p = play.popups[7];
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.points, c.points);
    EXPECT_EQ(p.comboAtHit, c.k);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 100.0f);
    EXPECT_EQ(p.vx, 0.0f);
    EXPECT_EQ(p.vy, static_cast<float>(c.popupVy));
  }
}

TEST_F(HitTest, PopupSpeedIsWorkedInDoubleThenRounded) {
  // -1.2 - 0.05 * (31 / 5 + 1) = -1.56 in double; worked in float throughout
  // it would land one step further from zero (-1.56000006).
  EXPECT_EQ(PopupRiseSpeed(31, 1), static_cast<float>(-1.56));
}

TEST_F(HitTest, HitSoundFollowsTheChosenSet) {
  struct Case {
    std::int32_t seSet;
    HitZone zone;
    const char* sound;  // nullptr: silent
  };
  const std::string j1 = PlayLine(sndJingle1), j2 = PlayLine(sndJingle2), j3 = PlayLine(sndJingle3),
                    j4 = PlayLine(sndJingle4), splash = PlayLine(sndSplash), don = PlayLine(sndDon);
  for (const Case c :
       {Case{0, HitZone::Upper, j4.c_str()}, Case{0, HitZone::Lower, j3.c_str()},
        Case{1, HitZone::Upper, splash.c_str()}, Case{1, HitZone::Lower, don.c_str()},
        Case{2, HitZone::Upper, j2.c_str()}, Case{2, HitZone::Lower, j1.c_str()},
        Case{3, HitZone::Upper, nullptr}, Case{-1, HitZone::Lower, nullptr}}) {
    SCOPED_TRACE(::testing::Message() << "set " << c.seSet);
    Place(0, 0, c.zone);
    media.Clear();
    TestHit(play, c.seSet, 0, 0, io);
    EXPECT_EQ(round.lastHitKind, KindAfterHit(c.zone)) << "the hit scored";
    const auto plays = media.Calls("play ");
    if (c.sound == nullptr) {
      EXPECT_TRUE(plays.empty());
    } else {
      EXPECT_EQ(plays, (std::vector<std::string>{c.sound}));
    }
  }
}

TEST_F(HitTest, TheRoundsUpdateSoundsTheSetChosenInTheOptions) {
  sim.settings.seSet = 1;
  round.spawnJitter = 40;  // no tomato of the timetable in the way
  // After this update's moves the tomato stands at (100, 100) and the
  // potato's point on its upper centre.
  play.tomatoes[5] = TomatoAt100();
  play.tomatoes[5].y = 100.0f - play.tomatoes[5].vy;
  play.shots[2] = ShotWithPointAt(106.0f - 12.5f, 96.0f);
  Frame();
  EXPECT_EQ(round.hitCount, 1);
  EXPECT_EQ(media.Calls("play "), (std::vector<std::string>{PlayLine(sndSplash)}));
}

TEST_F(HitTest, AMissChangesNothing) {
  play.tomatoes[0] = TomatoAt100();
  play.shots[0] = ShotWithPointAt(30.0f, 30.0f);
  media.Clear();
  TestHit(play, sim.settings.seSet, 0, 0, io);
  EXPECT_TRUE(play.tomatoes[0].falling);
  EXPECT_TRUE(play.shots[0].flying);
  EXPECT_EQ(round.hitCount, 0);
  EXPECT_TRUE(media.log.empty());
}

TEST_F(HitTest, TwoPotatoesOnOneTomatoInOneUpdateScoreTwice) {
  Place(5, 0, HitZone::Upper);
  play.shots[1] = play.shots[0];
  // A third potato that could reach the same tomato later is tested against
  // a later tomato: a potato hits at most once.
  play.tomatoes[9] = TomatoAt100();
  TestAllHits(play, sim.settings.seSet, io);
  EXPECT_EQ(play.tomatoes[5].points, 90);
  EXPECT_EQ(round.score, 30 + 90);
  EXPECT_EQ(round.hitCount, 2);
  EXPECT_EQ(round.combo, 2);
  EXPECT_EQ(play.popups[5].points, 90);
  EXPECT_EQ(play.popups[5].comboAtHit, 2);
  EXPECT_TRUE(play.tomatoes[9].falling) << "both potatoes were spent on tomato 5";
  EXPECT_EQ(media.Calls(PlayLine(sndJingle4)).size(), 2u);
}

TEST_F(HitTest, PointsAndScoreWrapRoundAtThe32BitEdge) {
  Place(0, 0, HitZone::Upper);
  play.tomatoes[0].points = 1'000'000'000;
  round.score = 2'000'000'000;
  round.combo = 9;  // k = 10: bonus 2 x 2
  TestHit(play, sim.settings.seSet, 0, 0, io);
  const std::int32_t points = WrapToInt32(3'000'000'004LL);
  EXPECT_EQ(points, -1'294'967'292);
  EXPECT_EQ(play.tomatoes[0].points, points);
  EXPECT_EQ(round.score, WrapToInt32(2'000'000'000LL + points));
  EXPECT_EQ(play.popups[0].points, points);
}

TEST(RoundArithmetic, WrapsAndTruncatesWithoutOverflow) {
  EXPECT_EQ(WrapToInt32(INT64_C(2147483648)), INT32_MIN);
  EXPECT_EQ(WrapToInt32(INT64_C(-2147483649)), INT32_MAX);
  EXPECT_EQ(WrappingAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(WrappingDivide(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(WrappingDivide(-7, 2), -3);
  EXPECT_EQ(TruncateToInt32(-0.5f), 0);
  EXPECT_EQ(TruncateToInt32(-1.5f), -1);
  EXPECT_EQ(TruncateToInt32(69.9f), 69);
  EXPECT_EQ(TruncateToInt32(1e20f), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-1e20f), INT32_MIN);
}

}  // namespace
}  // namespace hb::testing
