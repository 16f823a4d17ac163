// The round's idle slots, stepped only when read (round/idle_slots.h), held
// to the rule as written: the closed form of a repeated float addition
// against the additions themselves, and whole games and crowded rounds run
// side by side with a game that steps every slot every frame, their states
// compared after every frame.
#include "round/idle_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "game/arithmetic.h"
#include "game/state_hash.h"
#include "media/null_media.h"
#include "round/play_scene.h"
#include "support/captured_text.h"
#include "support/scratch_dir.h"

namespace hb::testing {
namespace {

float OneByOne(float x, float step, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) x += step;
  return x;
}

TEST(AddRepeatedly, GivesTheBitsOfTheAdditionsOneByOne) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, step;
    std::int32_t n;
  };
  for (const Case c :
       {// What the rounds have: halves and whole numbers.
        Case{0.0f, 12.5f, 7700}, Case{64.0f, 12.5f, 1}, Case{-32.0f, 3.0f, 7700},
        Case{520.0f, 0.0f, 100}, Case{-12.5f, 12.5f, 1}, Case{-12.5f, 12.5f, 2},
        // Zeros of both signs.
        Case{-0.0f, 0.0f, 5}, Case{-0.0f, -0.0f, 5}, Case{0.0f, -0.0f, 3}, Case{-0.0f, 12.5f, 3},
        Case{7.0f, -0.0f, 9},
        // Sums that are not exact, or leave the exact range on the way.
        Case{0.1f, 0.1f, 1000}, Case{8388600.0f, 0.5f, 40}, Case{16777200.0f, 1.0f, 40},
        Case{16777216.0f, 1.0f, 3}, Case{1e9f, 12.5f, 50}, Case{-3.0f, 0.3f, 77},
        Case{5.0f, -0.25f, 100}, Case{1.5e-40f, 1e-40f, 10}, Case{3e38f, 1e38f, 5},
        Case{1.0f, 1e-30f, 4}, Case{1e30f, 1.0f, 4}, Case{-1.25f, 1e30f, 2},
        // What is not a number, or not finite.
        Case{kNaN, 1.0f, 3}, Case{1.0f, kNaN, 3}, Case{kInf, -1.0f, 2}, Case{1.0f, kInf, 2},
        Case{kInf, 0.0f, 2}, Case{2.0f, 3.0f, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.x << " + " << c.step << " x " << c.n);
    EXPECT_EQ(FloatBits(AddRepeatedly(c.x, c.step, c.n)), FloatBits(OneByOne(c.x, c.step, c.n)));
  }
  // And a sweep: positions and steps of every kind, a few thousand times.
  std::mt19937 random(27);
  auto pick = [&random]() -> float {
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> whole(-40000, 40000);
    switch (kind(random)) {
      case 0:
        return static_cast<float>(whole(random));
      case 1:
        return static_cast<float>(whole(random)) * 0.5f;
      case 2:
        return static_cast<float>(whole(random)) * 0.0078125f;
      case 3:
        return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(random);
      case 4:
        return static_cast<float>(whole(random)) * 512.0f;
      default: {
        // Any bits at all.
        return FloatFromBits(static_cast<std::uint32_t>(random()));
      }
    }
  };
  for (int i = 0; i < 4000; ++i) {
    const float x = pick();
    const float step = pick();
    const auto n = static_cast<std::int32_t>(random() % 3000);
    ASSERT_EQ(FloatBits(AddRepeatedly(x, step, n)), FloatBits(OneByOne(x, step, n)))
        << x << " + " << step << " x " << n;
  }
}

// The idle tomatoes' vy go to the animation clock in one go only where
// integers give the additions' bits (not onto a clock of -0, which tomatoes
// falling by -0 would keep), and up to the wrap: idle tomatoes that all fall
// by 0, and the last six that fall by 3.
TEST(IdleSlots, AddIdleVyOnlyWhereTheSumIsTheAdditions) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float clock;
    bool inOneGo;      // all falling by 0
    int sameVyCount;   // the last six falling by 3
    float clockAfter;  // after those
  };
  for (const Case c : {Case{-0.0f, false, 0, -0.0f}, Case{0.0f, true, 6, 18.0f},
                       Case{13590.0f, true, 4, 13602.0f}, Case{13599.0f, true, 1, 13602.0f},
                       Case{13600.0f, true, 1, 13603.0f}, Case{13601.0f, false, 0, 13601.0f},
                       Case{0.5f, false, 0, 0.5f}, Case{-16777216.0f, true, 6, -16777198.0f},
                       Case{-16777218.0f, false, 0, -16777218.0f}, Case{kNaN, false, 0, kNaN}}) {
    SCOPED_TRACE(::testing::Message() << c.clock);
    IdleSlots idle;
    idle.counted = true;
    float clock = c.clock;
    EXPECT_EQ(AddIdleVy(idle, 0, clock), c.inOneGo);
    if (c.inOneGo) {
      EXPECT_EQ(FloatBits(clock), FloatBits(c.clock + 0.0f));
    }
    std::int32_t none = 0;
    EXPECT_EQ(AddSameVy(idle, kSlotCount - 6, none, clock), 0);  // a vy of 0 is walked
    idle.lastIdleVy = 3;
    idle.sameVyFrom = kSlotCount - 6;
    clock = c.clock;
    std::int32_t added = 0;
    EXPECT_EQ(AddSameVy(idle, kSlotCount - 6, added, clock), c.sameVyCount);
    EXPECT_EQ(added, 3 * c.sameVyCount);
    EXPECT_EQ(FloatBits(clock), FloatBits(OneByOne(c.clock, 3.0f, c.sameVyCount)));
    EXPECT_EQ(FloatBits(clock), FloatBits(c.clockAfter));
    // Not below the slot from which they fall alike.
    clock = c.clock;
    EXPECT_EQ(AddSameVy(idle, kSlotCount - 7, added, clock), 0);
  }
}

// The first field in which two play states differ, floats by their bits;
// empty when they are the same.
std::string PlayDifference(const PlayState& a, const PlayState& b) {
  std::ostringstream out;
  auto body = [&out](const char* what, int i, const Body& x, const Body& y) {
    const float ax[] = {x.vx, x.vy, x.x, x.y, x.size};
    const float bx[] = {y.vx, y.vy, y.x, y.y, y.size};
    const char* names[] = {"vx", "vy", "x", "y", "size"};
    for (int f = 0; f < 5; ++f) {
      if (FloatBits(ax[f]) != FloatBits(bx[f])) {
        out << what << " " << i << " " << names[f] << ": " << ax[f] << " against " << bx[f];
        return false;
      }
    }
    return true;
  };
  auto same = [&out](const char* what, int i, std::int64_t x, std::int64_t y) {
    if (x == y) return true;
    out << what << " " << i << ": " << x << " against " << y;
    return false;
  };
  if (!body("cannon", 0, a.cannon, b.cannon)) return out.str();
  for (int i = 0; i < kSlotCount; ++i) {
    const Shot &s = a.shots[i], &t = b.shots[i];
    if (!body("potato", i, s, t) || !same("potato flying", i, s.flying, t.flying) ||
        !same("potato spent", i, s.spent, t.spent)) {
      return out.str();
    }
  }
  for (int i = 0; i < kSlotCount; ++i) {
    const Tomato &s = a.tomatoes[i], &t = b.tomatoes[i];
    if (!body("tomato", i, s, t) || !same("tomato image", i, s.image, t.image) ||
        !same("tomato points", i, s.points, t.points) ||
        !same("tomato falling", i, s.falling, t.falling) ||
        !same("tomato splatted", i, s.splatted, t.splatted)) {
      return out.str();
    }
  }
  for (int i = 0; i < kSlotCount; ++i) {
    const ScorePopup &s = a.popups[i], &t = b.popups[i];
    if (!body("popup", i, s, t) || !same("popup active", i, s.active, t.active) ||
        !same("popup points", i, s.points, t.points) || !same("popup age", i, s.age, t.age) ||
        !same("popup combo", i, s.comboAtHit, t.comboAtHit)) {
      return out.str();
    }
  }
  const RoundState &r = a.round, &q = b.round;
  const std::int64_t ar[] = {r.roundFrame,  r.hitCount,    r.shotCount, r.combo,
                             r.maxCombo,    r.score,       r.hitRate,   r.spawnCount,
                             r.spawnJitter, r.lastHitKind, r.paused,    a.railSoundCounter};
  const std::int64_t br[] = {q.roundFrame,  q.hitCount,    q.shotCount, q.combo,
                             q.maxCombo,    q.score,       q.hitRate,   q.spawnCount,
                             q.spawnJitter, q.lastHitKind, q.paused,    b.railSoundCounter};
  for (int f = 0; f < 12; ++f) {
    if (!same("round counter", f, ar[f], br[f])) return out.str();
  }
  if (FloatBits(a.tomatoFrameClock) != FloatBits(b.tomatoFrameClock)) {
    out << "clock: " << a.tomatoFrameClock << " against " << b.tomatoFrameClock;
  }
  return out.str();
}

// A started game on the null media layer, in a folder of its own, its trace
// kept; `plain` steps every slot every frame.
struct Side {
  explicit Side(bool plain) {
    game.io.saveDir = dir.Path();
    game.io.trace.file = trace.File();
    EXPECT_EQ(StartUp(game.sim, game.io, FullScreenAnswer::Windowed), 0);
    game.sim.play.idle.plain = plain;
  }
  ~Side() { game.io.trace.file = nullptr; }

  NullMedia media;
  ScratchDir dir;
  CapturedText trace;
  Game game{media};
};

// Keys a restless player presses: in a round the fire key hammered, the
// cannon held up or down for a while, now and then a pause; on the title the
// way to the options (once, if `visitsOptions`) and to a round, a few keys in
// the options before leaving them, and on through the results.
class RandomPlayer {
 public:
  explicit RandomPlayer(std::uint32_t seed) : random_(seed) {}
  RawInput Next(const Simulation& sim) {
    RawInput raw;
    const bool pressNow = sim.frame % 8 == 0;  // a key let go between presses
    switch (sim.scene.currentScene) {
      case ScenePlay:
        break;
      case SceneTitle: {
        const std::int32_t row = visitsOptions && !visited_ ? titleRowOptions : titleRowStart;
        const std::int32_t cursor = sim.screens.titleMenu.cursor;
        if (pressNow) raw.keys[cursor < row ? key::kDown : cursor > row ? key::kUp : key::kZ] = 1;
        return raw;
      }
      case SceneOptions: {
        visited_ = true;
        const int keys[] = {key::kUp, key::kDown, key::kLeft, key::kRight, key::kX};
        if (pressNow && Chance(300)) raw.keys[keys[Pick(5)]] = 1;
        return raw;
      }
      default:
        if (pressNow) raw.keys[key::kZ] = 1;
        return raw;
    }
    if (Chance(40)) raw.keys[key::kZ] = 1;
    if (held_ == 0 || Chance(3)) held_ = Pick(3);  // none, up, down
    if (held_ == 1) raw.keys[key::kUp] = 1;
    if (held_ == 2) raw.keys[key::kDown] = 1;
    if (Chance(1)) raw.keys[key::kX] = 1;
    if (Chance(1)) raw.keys[Chance(50) ? key::kLeft : key::kRight] = 1;
    if (Chance(pausing)) raw.keys[key::kSpace] = 1;
    if (Chance(1)) raw.pad = static_cast<std::uint32_t>(random_()) & 0xffu;
    return raw;
  }
  int pausing = 0;  // in 1000 frames
  bool visitsOptions = false;

 private:
  bool Chance(int perMille) { return static_cast<int>(random_() % 1000) < perMille; }
  int Pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  std::mt19937 random_;
  int held_ = 0;
  bool visited_ = false;
};

// How often the fast game settles itself: every 60th frame, never, or at
// odd moments; or catches up and narrows as the run's checksum does, every
// 60th frame or at odd moments.
enum class Settling { Every60, Never, Randomly, CatchUpEvery60, CatchUpRandomly };

// Runs both sides with the same keys, the fast one's state compared, caught
// up on a copy, after every frame; the whole state's checksum every 16th.
// Gives the scenes it went through, a bit for each.
unsigned RunSideBySide(Side& fast, Side& plain, RandomPlayer& player, int frames, Settling settling,
                       std::uint32_t seed) {
  std::mt19937 random(seed);
  unsigned scenes = 0;
  for (int frame = 0; frame < frames; ++frame) {
    scenes |= 1u << plain.game.sim.scene.currentScene;
    const RawInput raw = player.Next(plain.game.sim);
    fast.game.sim.frame = frame;
    plain.game.sim.frame = frame;
    const FrameEnd fastEnd = RunFrame(fast.game.sim, fast.game.io, raw, FramePicture::Skip);
    EXPECT_EQ(RunFrame(plain.game.sim, plain.game.io, raw, FramePicture::Skip), fastEnd);
    const bool every60 = settling == Settling::Every60 || settling == Settling::CatchUpEvery60;
    const bool randomly = settling == Settling::Randomly || settling == Settling::CatchUpRandomly;
    if ((every60 && frame % 60 == 0) || (randomly && random() % 97 == 0)) {
      if (settling == Settling::CatchUpEvery60 || settling == Settling::CatchUpRandomly) {
        CatchUpRound(fast.game.sim.play);
      } else {
        SettleRound(fast.game.sim.play);
      }
    }
    Simulation settled = fast.game.sim;
    SettleRound(settled.play);
    const std::string difference = PlayDifference(settled.play, plain.game.sim.play);
    if (difference != "") {
      ADD_FAILURE() << "frame " << frame << ": " << difference;
      return scenes;
    }
    if (frame % 16 == 0 && HashSimulation(settled) != HashSimulation(plain.game.sim)) {
      ADD_FAILURE() << "frame " << frame << ": the checksums differ";
      return scenes;
    }
    if (fastEnd == FrameEnd::Quit) break;
  }
  Simulation settled = fast.game.sim;
  SettleRound(settled.play);
  EXPECT_EQ(HashSimulation(settled), HashSimulation(plain.game.sim));
  EXPECT_EQ(fast.trace.Text(), plain.trace.Text());
  return scenes;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Whole games from the title: the menus, rounds played to the end of their
// clock and past it, the results and the next round.
TEST(IdleSlots, WholeGamesMatchTheRuleAsWritten) {
  constexpr int kFrames = 17000;
  struct Case {
    std::uint32_t seed;
    Settling settling;
    int pausing;
  };
  int roundEnds = 0;
  unsigned scenes = 0;
  for (const Case c :
       {Case{1, Settling::Every60, 0}, Case{2, Settling::Never, 2}, Case{3, Settling::Randomly, 0},
        Case{4, Settling::Every60, 5}, Case{5, Settling::CatchUpEvery60, 0},
        Case{6, Settling::CatchUpRandomly, 3}, Case{7, Settling::CatchUpEvery60, 5}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
    Side fast(false), plain(true);
    RandomPlayer player(c.seed);
    player.pausing = c.pausing;
    player.visitsOptions = c.seed % 2 == 0;
    scenes |= RunSideBySide(fast, plain, player, kFrames, c.settling, c.seed);
    roundEnds += Count(plain.trace.Text(), "sndWhistle");
    EXPECT_GT(Count(plain.trace.Text(), "sndFire"), 100);
  }
  // Every scene was seen, and two rounds in each game ran past their clock
  // to the results.
  EXPECT_EQ(scenes,
            (1u << SceneTitle) | (1u << SceneOptions) | (1u << ScenePlay) | (1u << SceneResults));
  EXPECT_GE(roundEnds, 8);
}

// A round in any state at all: slots in use or idle at random, with
// positions and speeds of every kind (halves, whole numbers, fractions that
// no sum keeps exact, zeros of both signs, huge popups stuck rising), near
// the end of its clock.
// With `wholeVy` every tomato falls by a whole number or a zero of either
// sign, as the animation clock adds in one go, and the clock starts at -0 or
// at a whole number before its wrap.
void FillAtRandom(PlayState& play, std::mt19937& random, int busy, bool wholeVy = false) {
  auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto value = [&random, &chance]() -> float {
    const auto whole = static_cast<float>(static_cast<int>(random() % 1400) - 100);
    if (chance(30)) return whole;
    if (chance(30)) return whole * 0.5f;
    if (chance(10)) return chance(50) ? 0.0f : -0.0f;
    return std::uniform_real_distribution<float>(-100.0f, 700.0f)(random);
  };
  auto speed = [&random, &chance]() -> float {
    if (chance(40)) return static_cast<float>(random() % 8);
    if (chance(30)) return 12.5f;
    if (chance(10)) return chance(50) ? 0.0f : -0.0f;
    return std::uniform_real_distribution<float>(-2.0f, 14.0f)(random);
  };
  for (Shot& s : play.shots) {
    s.flying = chance(busy);
    s.spent = !s.flying && chance(busy);
    s.x = value();
    s.y = value();
    s.vx = speed();
    s.vy = chance(80) ? 0.0f : speed();
  }
  for (Tomato& t : play.tomatoes) {
    t.falling = chance(busy);
    t.splatted = !t.falling && chance(busy);
    t.x = value();
    t.y = value();
    t.vx = t.splatted ? 12.5f : (chance(80) ? 0.0f : speed());
    t.vy = speed();
    t.image = static_cast<std::int32_t>(random() % 5);
    t.points = static_cast<std::int32_t>(random() % 1000);
  }
  for (ScorePopup& p : play.popups) {
    p.active = chance(busy);
    p.x = value();
    p.y = value();
    p.vy = chance(100 - busy) ? (chance(50) ? 0.0f : -0.0f) : (chance(10) ? -3e9f : -speed());
    p.age = static_cast<std::int32_t>(random() % 200);
    p.points = static_cast<std::int32_t>(random() % 100000);
    p.comboAtHit = static_cast<std::int32_t>(random() % 40);
  }
  play.tomatoFrameClock = chance(50) ? static_cast<float>(random() % 14000) : value();
  if (wholeVy) {
    for (Tomato& t : play.tomatoes) {
      t.vy = chance(20) ? (chance(50) ? 0.0f : -0.0f) : static_cast<float>(random() % 8);
    }
    play.tomatoFrameClock = chance(30) ? -0.0f : static_cast<float>(13000 + random() % 700);
  }
  play.round.roundFrame = 7000 + static_cast<std::int32_t>(random() % 300);
  play.round.spawnCount = play.round.roundFrame / 60;
  play.round.lastHitKind = chance(50) ? hitKindUpper : hitKindLower;
}

TEST(IdleSlots, CrowdedRoundsInAnyStateMatchTheRuleAsWritten) {
  for (std::uint32_t seed = 10; seed < 24; ++seed) {
    // Settled now and then or never; and caught up as the checksum does.
    const Settling settlings[] = {
        seed % 2 == 0 ? Settling::Every60 : Settling::Never,
        seed % 2 == 0 ? Settling::CatchUpEvery60 : Settling::CatchUpRandomly};
    for (const Settling settling : settlings) {
      SCOPED_TRACE(::testing::Message()
                   << "seed " << seed << ", settling " << static_cast<int>(settling));
      Side fast(false), plain(true);
      for (Side* side : {&fast, &plain}) {
        Simulation& sim = side->game.sim;
        sim.scene.currentScene = ScenePlay;
        sim.scene.pendingScene = ScenePlay;
        sim.scene.playNextScene = ScenePlay;
        sim.scene.sceneTimer = 0;
        sim.scene.sceneChangeDelay = 0;
        ResetRound(sim.play, sim.rng);
        std::mt19937 random(seed);
        // Crowded to the last slot, or a few slots in use among idle ones
        // that stand anywhere and move by anything.
        // From seed 16 on, the animation clock's idle tomatoes are counted.
        FillAtRandom(sim.play, random, seed % 3 == 0 ? 1 : 25, seed >= 16);
      }
      RandomPlayer player(seed);
      RunSideBySide(fast, plain, player, 1500, settling, seed);
    }
  }
}

// Catching up narrows each window from its end down, going on with the
// count of the clock's vy it kept for the slots above: the same windows,
// count and slots as settling and narrowing afresh. The idle tomatoes fall
// by few speeds, the top ones by one alone, so that the count's runs of the
// same vy begin above, at or below the old end.
TEST(IdleSlots, CatchingUpNarrowsAsSettlingAndNarrowingAfresh) {
  for (std::uint32_t seed = 30; seed < 70; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    PlayState play;
    FillAtRandom(play, random, seed % 4 == 0 ? 0 : 10, true);
    const int sameFrom = static_cast<int>(random() % (kSlotCount + 1));
    for (int i = 0; i < kSlotCount; ++i) {
      play.tomatoes[i].vy = i >= sameFrom ? 3.0f : static_cast<float>(2 + random() % 2);
    }
    if (seed % 5 == 0) play.tomatoes[random() % kSlotCount].vy = 0.5f;  // not counted
    NarrowShots(play);
    NarrowTomatoes(play);
    for (int frame = 0; frame < static_cast<int>(seed % 7); ++frame) {
      LagIdleShots(play);
      LagIdleTomatoes(play);
    }
    // Some slots in use at the top of the windows go idle.
    for (int i = play.idle.tomatoes.stepped - 1; i >= 0 && random() % 4 != 0; --i) {
      play.tomatoes[i].falling = false;
      play.tomatoes[i].splatted = false;
      play.popups[i].active = false;
      play.popups[i].vy = random() % 2 == 0 ? 0.0f : -0.0f;
    }
    for (int j = play.idle.shots.stepped - 1; j >= 0 && random() % 4 != 0; --j) {
      play.shots[j].flying = false;
      play.shots[j].spent = false;
    }
    PlayState caught = play;
    CatchUpRound(caught);
    PlayState afresh = play;
    SettleRound(afresh);
    NarrowShots(afresh);
    NarrowTomatoes(afresh);
    EXPECT_EQ(PlayDifference(caught, afresh), "");
    const IdleSlots& a = caught.idle;
    const IdleSlots& b = afresh.idle;
    EXPECT_EQ(a.shots.stepped, b.shots.stepped);
    EXPECT_EQ(a.shots.behind, b.shots.behind);
    EXPECT_EQ(a.tomatoes.stepped, b.tomatoes.stepped);
    EXPECT_EQ(a.tomatoes.behind, b.tomatoes.behind);
    ASSERT_EQ(a.counted, b.counted);
    if (!a.counted) continue;
    EXPECT_EQ(a.idleVySum, b.idleVySum);
    EXPECT_EQ(a.lastIdleVy, b.lastIdleVy);
    EXPECT_EQ(a.sameVyFrom, b.sameVyFrom);
  }
}

}  // namespace
}  // namespace hb::testing
