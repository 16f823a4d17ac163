// A game set up for round tests: known handles for every picture, font and
// sound (so the fake media's log says which one was used), records written
// to a scratch folder, and the play scene running.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "input/input.h"
#include "round/play_scene.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"
#include "support/test_handles.h"

namespace hb::testing {

// Puts a fresh game into the play scene with a freshly reset round, past its
// intro, saving to `saveDir`.
inline void StartRoundGame(Game& game, const std::string& saveDir) {
  GiveTestHandles(game.io.assets);
  game.io.saveDir = saveDir;
  SceneRegisters& scene = game.sim.scene;
  scene.currentScene = ScenePlay;
  scene.pendingScene = ScenePlay;
  scene.playNextScene = ScenePlay;
  ResetRound(game.sim.play, game.sim.rng);
}

// A fresh game in the running round, with the frame loop at hand.
class RoundTest : public ::testing::Test {
 protected:
  RoundTest() { StartRoundGame(game, scratch.Path()); }

  FakeMedia media;
  ScratchDir scratch;  // where the round end writes the record file
  Game game{media};
  Simulation& sim = game.sim;
  Services& io = game.io;
  PlayState& play = sim.play;
  RoundState& round = sim.play.round;
  RawInput raw;

  // One pass of the frame loop with the keys as they stand in `raw`; the
  // log then holds that frame's calls alone.
  void Frame(FramePicture picture = FramePicture::Draw) {
    media.Clear();
    RunFrame(sim, io, raw, picture);
  }
  void Hold(int keyCode, bool down) { raw.keys[keyCode] = down ? 1 : 0; }
  // Samples the keys as they stand, outside a frame (for rule-level tests).
  void Sample() { SampleInput(sim.input, raw); }
};

}  // namespace hb::testing
