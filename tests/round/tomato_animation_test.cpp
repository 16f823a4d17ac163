// The tomatoes' animation: the one clock every slot moves, the frame it
// picks, the splats once a round is over, and the frames in which the play
// scene runs it.
#include "round/tomato_animation.h"

#include <cstdint>
#include <string>
#include <vector>

#include "round_test_support.h"

namespace hb::testing {
namespace {

TEST(TomatoAnimation, PicksTheFrameBeforeWrappingTheClock) {
  struct Case {
    float clock;
    bool falling;
    std::int32_t cell;  // the cell the slot shows afterwards
    float clockAfter;   // after the slot adds its vy of 4
  };
  for (const Case c :
       {Case{0.0f, true, 0, 4.0f}, Case{3399.5f, true, 0, 3403.5f}, Case{3400.0f, true, 1, 3404.0f},
        Case{6800.0f, true, 0, 6804.0f}, Case{10200.0f, true, 2, 10204.0f},
        Case{13600.0f, true, 2, 13604.0f}, Case{13600.5f, true, 2, 4.0f},
        // A slot that is not falling keeps its cell but moves the clock.
        Case{3400.0f, false, 4, 3404.0f}, Case{13600.5f, false, 4, 4.0f}}) {
    SCOPED_TRACE(::testing::Message() << c.clock << (c.falling ? " falling" : " idle"));
    PlayState play;
    play.tomatoFrameClock = c.clock;
    Tomato t;
    t.falling = c.falling;
    t.vy = 4.0f;
    t.image = 4;
    StepTomatoAnimation(play, t);
    EXPECT_EQ(t.image, c.cell);
    EXPECT_EQ(play.tomatoFrameClock, c.clockAfter);
  }
}

TEST(TomatoAnimation, EverySlotMovesTheClockAndItWrapsMidway) {
  PlayState play;  // every slot idle at its start speed of 3
  play.tomatoFrameClock = 0.0f;
  AnimateTomatoes(play);
  EXPECT_EQ(play.tomatoFrameClock, 768.0f);
  // Slot 0 takes the clock to 13601; slot 1 finds it past 13600 and wraps
  // it, and the 255 slots from 1 on count on from 0.
  play.tomatoFrameClock = 13598.0f;
  AnimateTomatoes(play);
  EXPECT_EQ(play.tomatoFrameClock, 765.0f);
}

TEST(TomatoAnimation, LaterSlotsCanShowALaterFrameInTheSameStep) {
  PlayState play;
  play.tomatoFrameClock = 3400.0f - 3.0f * 10;  // slot 10 is the first on 3400
  for (Tomato& t : play.tomatoes) t.falling = true;
  AnimateTomatoes(play);
  EXPECT_EQ(play.tomatoes[9].image, 0);
  EXPECT_EQ(play.tomatoes[10].image, 1);
  EXPECT_EQ(play.tomatoes[255].image, 1);
}

TEST(TomatoAnimation, AfterTheRoundEveryTomatoShowsTheLastHitsSplat) {
  struct Case {
    std::int32_t lastHitKind;
    std::int32_t cell;  // -1: unchanged
  };
  // 2 and 3: the round ended after an upper or a lower hit; -2: it ended
  // without a hit; 4 and 5: a hit in a round still running.
  for (const Case c : {Case{2, 3}, Case{3, 4}, Case{-2, -1}, Case{4, -1}, Case{5, -1}}) {
    SCOPED_TRACE(c.lastHitKind);
    PlayState play;
    play.round.lastHitKind = c.lastHitKind;
    for (Tomato& t : play.tomatoes) t.image = 99;
    play.tomatoes[7].splatted = true;
    AnimateTomatoes(play);
    for (const Tomato& t : play.tomatoes) {
      ASSERT_EQ(t.image, c.cell < 0 ? 99 : c.cell);
    }
  }
}

// The animation as the play scene runs it, through the frame loop.
class AnimationFrameTest : public RoundTest {};

// Once in each frame of the play scene, whatever the phase of the round,
// unless the round is paused, and whether or not the frame is drawn.
TEST_F(AnimationFrameTest, RunsOnceEveryFrameButThePaused) {
  struct Case {
    const char* what;
    std::int32_t sceneTimer, sceneChangeDelay;
    bool paused;
    FramePicture picture;
    float clockMoves;
  };
  for (const Case c : {
           Case{"intro", 100, 0, false, FramePicture::Draw, 768.0f},
           Case{"running", 0, 0, false, FramePicture::Draw, 768.0f},
           Case{"running, not drawn", 0, 0, false, FramePicture::Skip, 768.0f},
           Case{"paused", 0, 0, true, FramePicture::Draw, 0.0f},
           Case{"paused, not drawn", 0, 0, true, FramePicture::Skip, 0.0f},
           Case{"closing frames", 120, 100, false, FramePicture::Draw, 768.0f},
       }) {
    SCOPED_TRACE(c.what);
    ResetRound(play, sim.rng);
    round.spawnJitter = 40;  // the first tomato is not due yet
    sim.scene.sceneTimer = c.sceneTimer;
    sim.scene.sceneChangeDelay = c.sceneChangeDelay;
    round.paused = c.paused;
    play.tomatoFrameClock = 1000.0f;
    Frame(c.picture);
    EXPECT_EQ(play.tomatoFrameClock, 1000.0f + c.clockMoves);
  }
}

TEST_F(AnimationFrameTest, ThePictureShowsTheFramePickedInTheSameFrame) {
  sim.scene.sceneTimer = 100;  // the intro: nothing moves
  play.tomatoFrameClock = 3400.0f;
  play.tomatoes[0].falling = true;
  play.tomatoes[0].image = 0;
  Frame();
  EXPECT_EQ(play.tomatoes[0].image, 1);
  EXPECT_TRUE(media.Has("imagec 525 5 41 1"));
}

TEST_F(AnimationFrameTest, PausedTomatoesKeepTheirFrameAndEverythingIsStillDrawn) {
  play.tomatoFrameClock = 3000.0f;  // would pick frame 0
  play.tomatoes[0].falling = true;
  play.tomatoes[0].image = 2;
  round.paused = true;
  Frame();
  EXPECT_EQ(play.tomatoFrameClock, 3000.0f);
  EXPECT_EQ(play.tomatoes[0].image, 2);
  EXPECT_EQ(media.Calls("imagec "),
            (std::vector<std::string>{"imagec 525 5 42 1", "imagec 69 244 31 1"}));
}

}  // namespace
}  // namespace hb::testing
