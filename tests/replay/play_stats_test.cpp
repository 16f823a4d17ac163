// How a round was played: the figures of the buttons against a table of
// presses, the flags against a table of figures, and whole rounds played by
// bots, by a scripted human-like player and by the recorded sessions.
#include "replay/play_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "input/input.h"
#include "media/media.h"
#include "media/null_media.h"
#include "replay/replay_file.h"
#include "replay/run_loop.h"
#include "replay/session_check.h"
#include "support/play_bots.h"
#include "support/recorded_session.h"
#include "support/search_bot.h"

namespace hb {
namespace {

// The fire button frame by frame: 'x' down, '.' up.
PlayStats ButtonFigures(const std::string& frames) {
  Simulation sim;
  PlayStatsCollector collector;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    RawInput raw;
    raw.keys[key::kZ] = frames[f] == 'x' ? 1 : 0;
    SampleInput(sim.input, raw);
    collector.Watch(sim, static_cast<std::int32_t>(f));
  }
  return collector.Finish();
}

std::string Repeat(const std::string& pattern, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += pattern;
  return text;
}

TEST(PlayStats, CountsPressesPeaksAndHolds) {
  const struct {
    const char* name;
    std::string frames;
    std::int32_t presses, peak, holds, shortest, median;
  } cases[] = {
      {"nothing", Repeat(".", 600), 0, 0, 0, 0, 0},
      {"one hold of 10", "..." + Repeat("x", 10) + "...", 1, 1, 1, 10, 10},
      {"held to the end: no hold", ".xxxx", 1, 1, 0, 0, 0},
      {"every other frame", Repeat("x.", 300), 300, 30, 300, 1, 1},
      {"a tap every 12 frames", Repeat(std::string("x").append(11, '.'), 50), 50, 5, 50, 1, 1},
      {"a burst of 20 in 40 frames", Repeat(".", 100) + Repeat("x.", 20) + Repeat(".", 100), 20, 20,
       20, 1, 1},
      {"holds of 2, 5 and 9", ".xx..xxxxx..xxxxxxxxx.", 3, 3, 3, 2, 5},
      {"a 4-frame median of mixed holds", ".x.xxxx.xxxx.xxxxxxxx.", 4, 4, 4, 1, 4},
  };
  for (const auto& c : cases) {
    const PlayStats s = ButtonFigures(c.frames);
    EXPECT_EQ(s.frames, static_cast<std::int32_t>(c.frames.size())) << c.name;
    EXPECT_EQ(s.presses, c.presses) << c.name;
    EXPECT_EQ(s.peakPresses, c.peak) << c.name;
    EXPECT_EQ(s.holds, c.holds) << c.name;
    EXPECT_EQ(s.shortestHold, c.shortest) << c.name;
    EXPECT_EQ(s.medianHold, c.median) << c.name;
  }
}

TEST(PlayStats, FlagsFiguresBeyondPeople) {
  PlayStats person;  // two minutes at 4 presses a second, holds of 6 frames
  person.frames = 7200;
  person.presses = 480;
  person.peakPresses = 9;
  person.holds = 480;
  person.shortestHold = 2;
  person.medianHold = 6;
  person.hits = 60;
  person.reactions = 60;
  person.medianReaction = 80;
  person.reactionP5 = 40;
  person.firstChanceHits = 6;
  auto with = [&](auto change) {
    PlayStats s = person;
    change(s);
    return s;
  };
  const struct {
    const char* name;
    PlayStats stats;
    const char* flags;
  } cases[] = {
      {"a person", person, ""},
      {"11 a second on average", with([](PlayStats& s) { s.presses = 1320; }), ""},
      {"more than 11", with([](PlayStats& s) { s.presses = 1321; }), "fast_inputs"},
      {"16 in one second", with([](PlayStats& s) { s.peakPresses = 16; }), ""},
      {"17 in one second", with([](PlayStats& s) { s.peakPresses = 17; }), "fast_inputs"},
      {"holds of 2 frames", with([](PlayStats& s) { s.medianHold = 2; }), ""},
      {"holds of 1 frame", with([](PlayStats& s) { s.medianHold = 1; }), "short_holds"},
      {"19 holds of 1 frame", with([](PlayStats& s) { s.medianHold = 1, s.holds = 19; }), ""},
      {"100 ms", with([](PlayStats& s) { s.medianReaction = 6; }), ""},
      {"under 100 ms", with([](PlayStats& s) { s.medianReaction = 5; }), "inhuman_reaction"},
      {"under 100 ms, 4 reactions",
       with([](PlayStats& s) { s.medianReaction = 5, s.reactions = 4; }), ""},
      {"half on the first chance", with([](PlayStats& s) { s.firstChanceHits = 30; }),
       "perfect_timing"},
      {"just under half", with([](PlayStats& s) { s.firstChanceHits = 29; }), ""},
      {"9 hits, all first", with([](PlayStats& s) { s.hits = 9, s.firstChanceHits = 9; }), ""},
      {"a third fired before their tomato, 8 presses a hit",
       with([](PlayStats& s) { s.reactions = 40; }), ""},
      {"a third before, 3 presses a hit",
       with([](PlayStats& s) { s.reactions = 40, s.presses = 180; }), "foresight"},
      {"just under a third", with([](PlayStats& s) { s.reactions = 41, s.presses = 180; }), ""},
      {"a third before, a press more",
       with([](PlayStats& s) { s.reactions = 40, s.presses = 181; }), ""},
      {"9 hits, none seen", with([](PlayStats& s) { s.hits = 9, s.reactions = 0, s.presses = 9; }),
       ""},
      {"everything", with([](PlayStats& s) {
         s.peakPresses = 30, s.medianHold = 1, s.medianReaction = 0, s.firstChanceHits = 60;
       }),
       "fast_inputs,short_holds,inhuman_reaction,perfect_timing"},
      {"everything, fired blind", with([](PlayStats& s) {
         s.peakPresses = 30, s.medianHold = 1, s.medianReaction = 0, s.firstChanceHits = 60;
         s.reactions = 5, s.presses = 100;
       }),
       "fast_inputs,short_holds,inhuman_reaction,perfect_timing,foresight"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayFlags(c.stats), c.flags) << c.name;
}

// The figures of the round a session ends with, from the check itself
// (HB_PRINT_FIGURES=1 prints them: docs/server.md's table of players).
PlayStats Checked(const testing::RecordedSession& session) {
  const SessionCheck check = CheckSession(session.text, 1, {});
  if (std::getenv("HB_PRINT_FIGURES") != nullptr) {
    const PlayStats& s = check.play;
    std::printf(
        "score %d frames %d presses %d peak %d holds %d shortest %d median %d hits %d "
        "reactions %d median %d p5 %d first chances %d flags %s\n",
        check.score, s.frames, s.presses, s.peakPresses, s.holds, s.shortestHold, s.medianHold,
        s.hits, s.reactions, s.medianReaction, s.reactionP5, s.firstChanceHits,
        PlayFlags(s).c_str());
  }
  EXPECT_EQ(check.fault, SessionFault::None) << check.detail;
  EXPECT_EQ(check.score, session.scores.at(0));
  return check.play;
}

// The seeds of the bots' and the people's rounds: a few, or as many as
// HB_PLAYER_SEEDS asks for (docs/server.md counts 50 of each).
std::vector<std::uint32_t> Seeds(std::vector<std::uint32_t> few) {
  const char* many = std::getenv("HB_PLAYER_SEEDS");
  if (many == nullptr) return few;
  std::vector<std::uint32_t> seeds;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(std::atoi(many)); ++i) {
    seeds.push_back(i * 2654435761u + 1u);
  }
  return seeds;
}

TEST(PlayStats, BotsAreFlagged) {
  for (const std::uint32_t seed : Seeds({1u, 20261219u, 77u})) {
    const PlayStats perfect = Checked(testing::RecordPlayer<testing::PerfectBot>(seed));
    EXPECT_GE(perfect.hits, 80) << seed;
    // Two chances a frame apart take two frames: all but a few come first.
    EXPECT_GE(perfect.firstChanceHits * 100, perfect.hits * 95) << seed;
    EXPECT_NE(PlayFlags(perfect).find("perfect_timing"), std::string::npos) << seed;
    // A frame after the first chance is no first chance (but a potato aimed
    // at one tomato now and then meets another on that one's first).
    const PlayStats late = Checked(testing::RecordPlayer<testing::PerfectBot>(seed, 1));
    EXPECT_GE(late.hits, 80) << seed;
    EXPECT_LE(late.firstChanceHits * 100, late.hits * 3) << seed;
    EXPECT_EQ(PlayFlags(late), "short_holds") << seed;
    for (const int up : {1, 2}) {
      const PlayStats mash = Checked(testing::RecordPlayer<testing::Masher>(seed, up));
      EXPECT_GE(mash.peakPresses, 60 / (up + 1)) << seed;
      EXPECT_EQ(mash.medianHold, 1) << seed;
      EXPECT_EQ(PlayFlags(mash).substr(0, 23), "fast_inputs,short_holds") << seed << " " << up;
    }
  }
}

// The bot that searches the whole round ahead with the rules (holding fire
// for three frames, or tapping it for one) hits nearly every tomato, and
// most of them with potatoes fired before the tomato appeared.
TEST(PlayStats, SearchBotIsFlagged) {
  for (const std::uint32_t seed : Seeds({1u, 20261219u})) {
    for (const int stepFrames : {4, 2}) {
      std::int32_t hitRate = 0;
      const testing::RecordedSession session = testing::RecordPlayerHitRate<testing::SearchBot>(
          seed, hitRate, testing::SearchOptions{4, stepFrames});
      const PlayStats s = Checked(session);
      EXPECT_GE(session.scores.at(0), 9000) << seed;
      EXPECT_GE(hitRate, 90) << seed;
      EXPECT_GE(s.hits, 85) << seed;
      if (std::getenv("HB_PRINT_FIGURES") != nullptr) {
        std::printf("search bot, steps of %d frames: hit rate %d %%\n", stepFrames, hitRate);
      }
      const std::string flags = PlayFlags(s);
      EXPECT_NE(flags.find("foresight"), std::string::npos) << seed << " " << stepFrames;
      // Holding fire, it is flagged for its foresight (and at times its
      // reactions) alone.
      if (stepFrames == 4) {
        EXPECT_EQ(flags.find("short_holds"), std::string::npos) << seed;
      }
    }
  }
}

TEST(PlayStats, PeopleAreNot) {
  for (const std::uint32_t seed : Seeds({1u, 20261219u, 77u, 5u, 123456u})) {
    const PlayStats s = Checked(testing::RecordPlayer<testing::HumanLike>(seed, seed));
    EXPECT_GT(s.hits, 10) << seed;
    EXPECT_EQ(PlayFlags(s), "") << seed << ": " << s.presses << " presses, peak " << s.peakPresses
                                << ", hold " << s.medianHold << ", reaction " << s.medianReaction
                                << ", first " << s.firstChanceHits << " of " << s.hits;
  }
}

// A pause moves nothing of the round, though the frame the pause key went
// down on still runs its update: a potato fired on its tomato's first
// chance is counted so, and one fired an update later is not, whatever the
// pauses on the tomato's start, before, on or after the chance; the
// reaction is the same updates.
TEST(PlayStats, FirstChanceAcrossPauses) {
  using testing::kNoPause;
  using testing::Pause;
  const struct {
    const char* name;
    Pause first, second;
  } cases[] = {
      {"no pause", kNoPause, kNoPause},
      {"before the chance", {-5, 30}, kNoPause},
      {"the update before the chance", {-1, 30}, kNoPause},
      {"on the chance", {0, 30}, kNoPause},
      {"on the update after the chance", {1, 30}, kNoPause},
      {"after the firing", {4, 30}, kNoPause},
      {"on the tomato's start", {testing::kOnStart, 30}, kNoPause},
      {"on the start, and on the chance", {testing::kOnStart, 1}, {0, 1}},
      {"one frame, before the chance", {-3, 1}, kNoPause},
      {"one frame, on the chance", {0, 1}, kNoPause},
      {"two before the chance", {-9, 20}, {-4, 1}},
      {"one before, one after the chance", {-6, 1}, {1, 45}},
  };
  for (const std::uint32_t seed : {1u, 20261219u}) {
    std::int32_t reaction[2] = {};
    for (const auto& c : cases) {
      for (const int late : {0, 1}) {
        const PlayStats s =
            Checked(testing::RecordPlayer<testing::PausingBot>(seed, late, c.first, c.second));
        ASSERT_EQ(s.hits, 1) << c.name << " " << seed;
        EXPECT_EQ(s.reactions, 1) << c.name;
        EXPECT_EQ(s.firstChanceHits, late == 0 ? 1 : 0) << c.name << ", late " << late;
        if (reaction[late] == 0) reaction[late] = s.medianReaction;
        EXPECT_EQ(s.medianReaction, reaction[late]) << c.name << ", late " << late;
      }
    }
    EXPECT_EQ(reaction[1], reaction[0] + 1) << seed;
  }
}

// Watch takes a shortcut on quiet frames; WatchInFull looks at every frame
// as written. Side by side over whole sessions (every round's play frames,
// with presses, holds, pauses, hits and first chances), their figures are
// the same after every frame.
class SideBySide : public RunObserver {
 public:
  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    if (sim.scene.currentScene != ScenePlay) return true;
    fast.Watch(sim, frame);
    plain.WatchInFull(sim, frame);
    ++watched;
    const PlayStats a = fast.Finish();
    const PlayStats b = plain.Finish();
    if (!(a == b) && differsAt < 0) differsAt = frame;
    return true;
  }
  PlayStatsCollector fast, plain;
  std::int32_t watched = 0;
  std::int32_t differsAt = -1;
};

TEST(PlayStats, QuietFramesSideBySide) {
  using testing::RecordPlayer;
  const struct {
    const char* name;
    testing::RecordedSession session;
  } cases[] = {
      {"scripted, two rounds", testing::RecordSession(7u, 2)},
      {"perfect bot", RecordPlayer<testing::PerfectBot>(20261219u)},
      {"perfect bot, a frame late", RecordPlayer<testing::PerfectBot>(1u, 1)},
      {"masher", RecordPlayer<testing::Masher>(77u, 2)},
      {"human-like", RecordPlayer<testing::HumanLike>(5u, 5u)},
      {"pausing bot",
       RecordPlayer<testing::PausingBot>(1u, 0, testing::Pause{-6, 1}, testing::Pause{1, 45})},
  };
  for (const auto& c : cases) {
    Replay replay;
    std::string error;
    ASSERT_TRUE(ParseReplay(c.session.text, "replay", replay, error)) << c.name << ": " << error;
    NullMedia media;
    auto game = std::make_unique<Game>(media);
    game->io.dataFiles = false;
    SeedRandom(game->sim.rng, replay.seed);
    ASSERT_NE(StartUp(game->sim, game->io, FullScreenAnswer::Windowed), -1);
    SideBySide watch;
    RunLoop(*game, {&replay, nullptr}, watch);
    EXPECT_GT(watch.watched, 1000) << c.name;
    EXPECT_GT(watch.plain.Finish().presses, 0) << c.name;
    EXPECT_EQ(watch.differsAt, -1) << c.name;
    EXPECT_TRUE(watch.fast.Finish() == watch.plain.Finish()) << c.name;
  }
}

// The sessions the repository records (tests/support's scripted player and
// dist/demo.replay) tap fire for exactly one frame each time, which no key
// under a finger does again and again: short_holds, and nothing else.
TEST(PlayStats, RecordedScriptsTapForOneFrame) {
  for (const std::uint32_t seed : {7u, 20261215u}) {
    const PlayStats s = Checked(testing::RecordSession(seed, 1));
    EXPECT_EQ(PlayFlags(s), "short_holds") << seed;
  }
  std::ifstream file(HB_SOURCE_DIR "/dist/demo.replay");
  if (!file) GTEST_SKIP() << "no " HB_SOURCE_DIR "/dist/demo.replay here";
  std::stringstream text;
  text << file.rdbuf();
  std::string demo = text.str();
  ASSERT_EQ(demo.rfind("hatakebuster-replay 2\n", 0), 0u);
  demo.replace(0, 22, "hatakebuster-replay 3\nrules 1\n");
  const SessionCheck check = CheckSession(demo, 1, {});
  ASSERT_EQ(check.fault, SessionFault::None) << check.detail;
  EXPECT_GT(check.play.hits, 10);
  EXPECT_EQ(PlayFlags(check.play), "short_holds");
}

}  // namespace
}  // namespace hb
