// The scene-change machinery and the transition overlays, frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/overlays.h"
#include "game/scene_registers.h"
#include "support/fake_media.h"

namespace hb {
namespace {

// The registers as a scene body finds them, before that frame's request and tick.
struct Seen {
  SceneId scene;
  std::int32_t delay;
  std::int32_t timer;
};

// Runs frames 0..count-1; in frame `requestFrame` the body asks for
// `change`. Returns what each body saw.
std::vector<Seen> RunRequest(int requestFrame, const SceneChange& change, int count) {
  SceneRegisters scene;
  OverlayState overlays;
  std::vector<Seen> seen;
  for (int frame = 0; frame < count; ++frame) {
    seen.push_back({scene.currentScene, scene.sceneChangeDelay, scene.sceneTimer});
    if (frame == requestFrame) RequestSceneChange(scene, overlays, change);
    // The tick follows the body in every frame, the requesting one included, so frame f+1 already
    // sees a delay of D-1.
    TickSceneChange(scene);
  }
  return seen;
}

TEST(SceneChange, FollowsTheTimingTableForEveryRequestOfTheGame) {
  struct Case {
    const char* what;
    SceneChange change;
    SceneId target;
    int d, t;
  };
  const Case cases[] = {
      {"start a round", kStartRound, ScenePlay, 40, 320},
      {"open the options", kOpenOptions, SceneOptions, 40, 40},
      {"leave the options", kLeaveOptions, SceneTitle, 40, 60},
      {"show the results", kShowResults, SceneResults, 180, 120},
      {"leave the results", kLeaveResults, SceneReset, 40, 20},
  };
  // Starting a round, with f = 5, D = 40 and T = 320: the title sees delays 39 down to 2 on frames
  // 6 to 43. The tick that takes the delay from 2 to 1 switches the scene, so the play scene first
  // runs on frame 44 with delay 1 and the timer still at 320. That frame's tick brings the delay
  // to 0 and moves the timer, so frame 45 sees 319 and frame 364 sees 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << ": D " << c.d << " T " << c.t);
    const int f = 5;
    // The ten extra frames show that the timer stays at 0 once it has run out.
    const auto seen = RunRequest(f, c.change, f + c.d + c.t + 10);
    EXPECT_EQ(seen[f].scene, SceneTitle);
    for (int k = 1; k <= c.d - 2; ++k) {
      EXPECT_EQ(seen[f + k].scene, SceneTitle) << k;
      EXPECT_EQ(seen[f + k].delay, c.d - k) << k;
      EXPECT_EQ(seen[f + k].timer, c.t) << k;
    }
    const int first = f + c.d - 1;  // the new scene's first frame
    EXPECT_EQ(seen[first].scene, c.target);
    EXPECT_EQ(seen[first].delay, 1);
    EXPECT_EQ(seen[first].timer, c.t);
    for (int k = 1; first + k < static_cast<int>(seen.size()); ++k) {
      EXPECT_EQ(seen[first + k].delay, 0);
      EXPECT_EQ(seen[first + k].timer, std::max(c.t - k, 0)) << k;
    }
  }
}

TEST(SceneChange, ARequestAsksForItsOwnCoverOnly) {
  struct Case {
    const char* what;
    SceneChange change;
    std::int32_t flash, howTo;
  };
  // The how-to cover belongs to starting a round and the flash to the options and to leaving the
  // results; showing the results asks for neither.
  const Case cases[] = {
      {"start a round", kStartRound, 0, 1},       {"open the options", kOpenOptions, 1, 0},
      {"leave the options", kLeaveOptions, 1, 0}, {"show the results", kShowResults, 0, 0},
      {"leave the results", kLeaveResults, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneRegisters scene;
    OverlayState overlays;
    RequestSceneChange(scene, overlays, c.change);
    EXPECT_EQ(scene.currentScene, SceneTitle);  // nothing switches before the tick
    EXPECT_EQ(scene.pendingScene, c.change.target);
    EXPECT_EQ(overlays.flashRequest, c.flash);
    EXPECT_EQ(overlays.howToRequest, c.howTo);
    // The covers themselves are only asked for: their state moves with the
    // frame loop.
    EXPECT_EQ(overlays.flashState, coverIdle);
    EXPECT_EQ(overlays.howToState, coverIdle);
  }
}

// The switch belongs to the step from 2 to 1, so a delay that begins at 1 passes it by and the
// pending scene is not entered.
TEST(SceneChange, ADelayOfOneNeverSwitchesAndANegativeDelayIsCleared) {
  SceneRegisters scene;
  scene.pendingScene = ScenePlay;
  scene.sceneChangeDelay = 1;
  scene.sceneTimer = 5;
  TickSceneChange(scene);
  EXPECT_EQ(scene.currentScene, SceneTitle);
  EXPECT_EQ(scene.sceneChangeDelay, 0);
  EXPECT_EQ(scene.sceneTimer, 4);  // the delay reached 0 this frame: the timer moves

  scene.sceneChangeDelay = -3;
  scene.sceneTimer = -2;
  TickSceneChange(scene);
  EXPECT_EQ(scene.sceneChangeDelay, 0);
  EXPECT_EQ(scene.sceneTimer, 0);
}

// The blend value each frame of an overlay drew with, or -1 for "nothing
// drawn" and 256 for an opaque hold frame.
std::vector<int> OverlayFrames(bool flash, int frames, std::vector<int> requestFrames = {0}) {
  testing::FakeMedia media;
  OverlayState overlays;
  std::vector<int> out;
  for (int frame = 0; frame < frames; ++frame) {
    for (int r : requestFrames) {
      // The flag is raised before the draw, as a scene body would do. The conditional yields the
      // member itself, so the assignment goes to the chosen overlay's flag.
      if (r == frame) (flash ? overlays.flashRequest : overlays.howToRequest) = 1;
    }
    media.Clear();
    if (flash) {
      // Drawing comes before stepping, so a frame shows the state left by the frame before. That
      // is why the request frame itself draws nothing.
      DrawFlashOverlay(overlays, media, MakeColor(0, 0, 0));
      StepFlashOverlay(overlays);
    } else {
      DrawHowToOverlay(overlays, media, 7);
      StepHowToOverlay(overlays);
    }
    const auto blends = media.Calls("blend 1 ");
    const auto draws = media.Calls(flash ? "box 0 0 640 480 000000" : "image 0 0 7 0");
    if (draws.empty()) {
      out.push_back(-1);
    } else if (blends.empty()) {
      // 256 occurs in neither fade list, so an opaque hold frame cannot pass for a frame blended
      // at 255.
      out.push_back(256);
    } else {
      // The prefix "blend 1 " is eight characters long; the value after it may be negative.
      out.push_back(std::stoi(blends[0].substr(8)));
    }
  }
  return out;
}

TEST(Overlays, FadeInHoldAndFadeOutOnTheirExactFrames) {
  // Step k of the fade-in is 12.75 * k cut to a whole number: k = 5 gives 63.75, so 63, and the
  // 22nd value, k = 21, overshoots to 267. The fade-out is 255 minus the same numbers, so it ends
  // at -12. Neither end is clamped.
  const std::vector<int> fadeIn = {0,   12,  25,  38,  51,  63,  76,  89,  102, 114, 127,
                                   140, 153, 165, 178, 191, 204, 216, 229, 242, 255, 267};
  const std::vector<int> fadeOut = {255, 243, 230, 217, 204, 192, 179, 166, 153, 141, 128,
                                    115, 102, 90,  77,  64,  51,  39,  26,  13,  0,   -12};
  struct Case {
    bool flash;
    int hold;
  };
  for (const Case c : {Case{true, 42}, Case{false, 152}}) {
    SCOPED_TRACE(c.flash ? "flash" : "how-to");
    // One frame to take the request, 22 to fade in, the hold, and 22 to fade out: 87 frames for
    // the flash and 197 for the how-to picture. The index cycle is therefore the first idle frame
    // again.
    const int cycle = 1 + 22 + c.hold + 22;
    const auto seen = OverlayFrames(c.flash, cycle + 3);
    EXPECT_EQ(seen[0], -1);  // the request is taken, nothing drawn
    for (int k = 0; k < 22; ++k) EXPECT_EQ(seen[1 + k], fadeIn[k]) << k;
    for (int k = 0; k < c.hold; ++k) EXPECT_EQ(seen[23 + k], 256) << k;
    for (int k = 0; k < 22; ++k) EXPECT_EQ(seen[23 + c.hold + k], fadeOut[k]) << k;
    EXPECT_EQ(seen[cycle], -1);
    EXPECT_EQ(seen[cycle + 1], -1);
  }
}

TEST(Overlays, ARequestDuringACycleStartsOneFrameAfterItEnds) {
  // Frame 30 falls in the hold, frames 23 to 64. The flag stays set until the overlay is idle, so
  // the request is delayed and not lost.
  const auto seen = OverlayFrames(true, 100, {0, 30});
  EXPECT_EQ(seen[86], -12);  // the first cycle's last frame
  EXPECT_EQ(seen[87], -1);   // idle: the waiting request is taken
  EXPECT_EQ(seen[88], 0);
  EXPECT_EQ(seen[89], 12);
}

TEST(Overlays, EveryFadeFrameSwitchesBlendingOffAgain) {
  testing::FakeMedia media;
  OverlayState overlays;
  overlays.flashRequest = 1;
  // A flash cycle takes 87 frames, so 90 cover both fades and the return to idle.
  for (int frame = 0; frame < 90; ++frame) {
    media.Clear();
    DrawFlashOverlay(overlays, media, MakeColor(0, 0, 0));
    StepFlashOverlay(overlays);
    if (!media.Calls("blend 1").empty()) {
      // The blend mode stays in force for later calls, so a fade that left it on would tint
      // whatever is drawn next.
      EXPECT_EQ(media.log.back().rfind("blend 0", 0), 0u) << frame;
    }
  }
}

}  // namespace
}  // namespace hb
