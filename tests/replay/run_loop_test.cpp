// The run loop: where each kind of run ends and what it reports, the
// recording it keeps, and the player's input where no replay gives it.
#include "replay/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "media/null_media.h"

namespace hb {
namespace {

// Stops or closes the run at a given frame, and counts what it was asked.
class Observer : public RunObserver {
 public:
  std::int32_t stopAt = -1;    // BeforeFrame says false here
  std::int32_t closeAt = -1;   // AfterFrame says false here
  std::int32_t pressZAt = -1;  // the live input holds Z down on this frame
  std::int32_t afterFrames = 0;
  std::int32_t lastAfter = -1;

  bool BeforeFrame(std::int32_t frame) override { return frame != stopAt; }
  const RawInput& LiveInput(std::int32_t frame) override {
    live_ = RawInput{};
    if (frame == pressZAt) live_.keys[key::kZ] = 1;
    return live_;
  }
  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    EXPECT_EQ(sim.frame, frame);
    ++afterFrames;
    lastAfter = frame;
    return frame != closeAt;
  }

 private:
  RawInput live_;
};

struct Fixture {
  NullMedia media;
  std::unique_ptr<Game> game = std::make_unique<Game>(media);
  Fixture() {
    game->io.dataFiles = false;
    SeedRandom(game->sim.rng, 7);
    StartUp(game->sim, game->io, FullScreenAnswer::Windowed);
  }
};

Replay Parsed(const std::string& text) {
  Replay replay;
  std::string error;
  EXPECT_TRUE(ParseReplay(text, "test", replay, error)) << error;
  return replay;
}

TEST(RunLoop, EndsWhereTheRunSaysAndReportsTheFrame) {
  struct Case {
    const char* what;
    std::string replay;
    std::int32_t stopAt, closeAt;
    RunEnd end;
    std::int32_t frame, framesBegun, afterFrames;
    bool checksLeft;
  };
  const std::string head = "hatakebuster-replay 2\nseed 7\n";
  const Case cases[] = {
      {"the replay's end", head + "end 10\n", -1, -1, RunEnd::ReplayEnd, 10, 11, 11, false},
      {"escape", head + "5 +esc\nend 10\n", -1, -1, RunEnd::Quit, 5, 6, 5, false},
      {"a bad check", head + "3 check 0000000000000000\nend 10\n", -1, -1, RunEnd::Desync, 3, 4, 3,
       false},
      {"closed", head + "end 10\n", -1, 7, RunEnd::Closed, 7, 8, 8, false},
      {"stopped", head + "end 10\n", 4, -1, RunEnd::Stopped, 4, 4, 4, false},
      {"a check past the end", head + "20 check 0000000000000000\nend 10\n", -1, -1,
       RunEnd::ReplayEnd, 10, 11, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const Replay replay = Parsed(c.replay);
    Observer observer;
    observer.stopAt = c.stopAt;
    observer.closeAt = c.closeAt;
    const RunResult run = RunLoop(*f.game, {&replay, nullptr}, observer);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.frame, c.frame);
    EXPECT_EQ(f.game->sim.frame, c.frame);
    EXPECT_EQ(run.framesBegun, c.framesBegun);
    EXPECT_EQ(observer.afterFrames, c.afterFrames);
    EXPECT_EQ(run.checksLeft, c.checksLeft);
  }
}

// A live run records the player's input and a checksum every 60 frames;
// the recording, replayed, passes every check to the same end.
TEST(RunLoop, ARecordedLiveRunReplaysThroughItsChecks) {
  ReplayRecorder recorder;
  StartRecording(recorder, 7);
  {
    Fixture f;
    Observer live;
    live.pressZAt = 2;
    live.closeAt = 130;
    const RunResult run = RunLoop(*f.game, {nullptr, &recorder}, live);
    EXPECT_EQ(run.end, RunEnd::Closed);
  }
  const Replay& recorded = recorder.replay;
  EXPECT_EQ(recorded.end, 130);
  ASSERT_EQ(recorded.checks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(recorded.checks[i].frame, 60 * i);
  ASSERT_EQ(recorded.events.size(), 2u);
  EXPECT_EQ(recorded.events[0].frame, 2);
  EXPECT_TRUE(recorded.events[0].down);
  EXPECT_EQ(recorded.events[1].frame, 3);
  EXPECT_FALSE(recorded.events[1].down);

  Fixture f;
  Observer replayed;
  const Replay replay = Parsed(ReplayText(recorded));
  const RunResult run = RunLoop(*f.game, {&replay, nullptr}, replayed);
  EXPECT_EQ(run.end, RunEnd::ReplayEnd);
  EXPECT_EQ(run.frame, 130);
  EXPECT_FALSE(run.checksLeft);
}

}  // namespace
}  // namespace hb
