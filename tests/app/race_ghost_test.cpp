// Racing a run: the raced session played beside the player's by a second
// game. The player's recording and verdict are the same with and without
// it, the lead is taken at the same round frame, every round of the
// player's races the raced round from its start, and a replay that cannot
// be followed is said so before frame 0.
#include "app/race_ghost.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "replay/run_loop.h"
#include "replay/session_check.h"
#include "support/recorded_session.h"

namespace hb {
namespace {

constexpr std::uint32_t kSeed = 77;

Replay Parsed(const std::string& text) {
  Replay replay;
  std::string error;
  EXPECT_TRUE(ParseReplay(text, "test", replay, error)) << error;
  return replay;
}

// The scripted player of two rounds, without the shots of loop frames
// [from, to): behind the raced run from there on.
std::string PlayerInputs(int from, int to) {
  const std::string script = testing::ScriptedInputs(kSeed, 2);
  std::string kept;
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t end = script.find('\n', at);
    const std::string line = script.substr(at, end - at + 1);
    at = end + 1;
    const int frame = std::atoi(line.c_str());
    const bool shot =
        line.find(" +z") != std::string::npos || line.find(" -z") != std::string::npos;
    if (!(shot && frame >= from && frame < to)) kept += line;
  }
  return kept;
}

RaceRun RaceOf(const std::string& text, std::int32_t round) {
  RaceRun run;
  run.run = 5;
  run.rank = 1;
  run.round = round;
  run.replay = Parsed(text);
  return run;
}

// The player's run, recorded as online, with the ghost (or none) beside it.
struct PlayerRun : RunObserver {
  RaceGhost* ghost = nullptr;
  std::map<std::int32_t, std::int64_t> leads;  // at the loop frames asked for
  std::vector<std::int32_t> askedFrames;
  std::int32_t lastFrame = INT32_MAX;  // of the counts below
  std::int32_t unlevelFrames = 0;      // in a round, the ghost at another round frame
  std::int64_t mostLead = 0;

  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    if (ghost == nullptr) return true;
    ghost->Follow(sim);
    if (ghost->Showing() && !ghost->Over() && frame <= lastFrame) {
      const Simulation& raced = ghost->State();
      if (raced.play.round.roundFrame != sim.play.round.roundFrame) ++unlevelFrames;
      mostLead = std::max(mostLead, ghost->Lead() < 0 ? -ghost->Lead() : ghost->Lead());
    }
    for (const std::int32_t asked : askedFrames) {
      if (asked == frame) leads[frame] = ghost->Showing() ? ghost->Lead() : 99999;
    }
    return true;
  }
};

std::string Play(const Replay& inputs, PlayerRun& observer) {
  NullMedia media;
  auto game = std::make_unique<Game>(media);
  game->io.dataFiles = false;
  SeedRandom(game->sim.rng, inputs.seed);
  StartUp(game->sim, game->io, FullScreenAnswer::Windowed);
  ReplayRecorder recorder;
  StartRecording(recorder, inputs.seed, kRulesVersion);
  RunLoop(*game, {&inputs, &recorder}, observer);
  return ReplayText(recorder.replay);
}

TEST(RaceGhost, ThePlayersRecordingAndVerdictAreTheSameWithAndWithoutTheGhost) {
  const testing::RecordedSession raced = testing::RecordSession(kSeed, 1);
  const RaceRun run = RaceOf(raced.text, 1);
  const Replay inputs = Parsed(PlayerInputs(3000, 4000));
  PlayerRun alone;
  const std::string without = Play(inputs, alone);
  RaceGhost ghost;
  std::string error;
  ASSERT_TRUE(ghost.Prepare(run, error)) << error;
  PlayerRun beside;
  beside.ghost = &ghost;
  const std::string with = Play(inputs, beside);
  EXPECT_EQ(with, without);
  for (const std::int32_t round : {1, 2}) {
    const SessionCheck a = CheckSession(without, round, {});
    const SessionCheck b = CheckSession(with, round, {});
    EXPECT_EQ(a.fault, SessionFault::None) << a.detail;
    EXPECT_EQ(b.fault, a.fault);
    EXPECT_EQ(b.score, a.score);
    EXPECT_EQ(b.roundEndFrame, a.roundEndFrame);
  }
}

// The same inputs as the raced run: level at every round frame of both
// rounds, never a point apart.
TEST(RaceGhost, RacingTheSameInputsStaysLevelAtEveryRoundFrame) {
  const testing::RecordedSession raced = testing::RecordSession(kSeed, 2);
  for (const std::int32_t round : {1, 2}) {
    SCOPED_TRACE(round);
    const RaceRun run = RaceOf(raced.text, round);
    RaceGhost ghost;
    std::string error;
    ASSERT_TRUE(ghost.Prepare(run, error)) << error;
    PlayerRun player;
    player.ghost = &ghost;
    player.lastFrame = raced.ends[0];
    Play(Parsed(testing::ScriptedInputs(kSeed, 2)), player);
    // At the player's round frame all through the player's first round;
    // the raced session's second round is another round than that one
    // (the generator has gone on), so only its first stays level in score.
    EXPECT_EQ(player.unlevelFrames, 0);
    EXPECT_EQ(player.mostLead == 0, round == 1);
  }
}

// The lead at chosen frames of a player who stops shooting for a while
// in each round, against the raced first round of the scripted player.
TEST(RaceGhost, TheLeadAtChosenFramesOfAPlayerWhoStopsShooting) {
  const testing::RecordedSession raced = testing::RecordSession(kSeed, 1);
  const RaceRun run = RaceOf(raced.text, 1);
  RaceGhost ghost;
  std::string error;
  ASSERT_TRUE(ghost.Prepare(run, error)) << error;
  PlayerRun player;
  player.ghost = &ghost;
  // Loop frames: the title (no line), the round's start, before the pause
  // in shooting (level), in it and after it (behind by the tomatoes
  // missed), after the round's end (its final scores), the second round's
  // start (raced afresh, level) and in it (another round than the raced
  // one: its own score).
  const std::map<std::int32_t, std::int64_t> expected = {
      {1, 99999},   {300, 0},     {2990, 0}, {3500, -70},
      {5000, -220}, {7800, -220}, {8400, 0}, {11500, 20},
  };
  for (const auto& [frame, lead] : expected) player.askedFrames.push_back(frame);
  Play(Parsed(PlayerInputs(3000, 4000)), player);
  EXPECT_EQ(player.leads, expected);
}

TEST(RaceGhost, AReplayThatCannotBeFollowedIsSaidSoBeforeFrameZero) {
  const testing::RecordedSession raced = testing::RecordSession(kSeed, 1);
  std::string astray = raced.text;
  const std::size_t check = astray.find("120 check ");
  ASSERT_NE(check, std::string::npos);
  astray[check + 10] = astray[check + 10] == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::string text;
    std::int32_t round;
    std::string error;
  } cases[] = {
      {"a round the replay never begins", raced.text, 2,
       "round 2 of the raced run does not begin inside its replay"},
      {"a replay that leaves its checksum", astray, 1,
       "the raced run's replay leaves its checksums at frame 120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RaceGhost ghost;
    std::string error;
    EXPECT_FALSE(ghost.Prepare(RaceOf(c.text, c.round), error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(RaceGhost, TheLineShowsTheLeadWithItsSignAndThePlace) {
  const struct {
    std::int64_t lead, rank;
    const char* line;
  } cases[] = {
      {120, 1, "+120 / 1位"},
      {-40, 3, "-40 / 3位"},
      {0, 12, "0 / 12位"},
      {5, 0, "+5"},
      {-99999999, 1, "-9999999 / 1位"},
      {7, 123456789, "+7 / 9999999位"},
  };
  for (const auto& c : cases) {
    char line[kRaceLineSize];
    FormatRaceLine(line, c.lead, c.rank);
    EXPECT_STREQ(line, c.line);
  }
}

}  // namespace
}  // namespace hb
