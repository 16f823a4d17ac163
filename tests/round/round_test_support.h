// A game set up for round tests: known handles for every picture, font and
// sound (so the fake media's log says which one was used), records written
// to a scratch folder, and the play scene running.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/game.h"
#include "round/play_scene.h"
#include "support/fake_media.h"
#include "support/scratch_dir.h"
#include "support/test_handles.h"

namespace hb::testing {

inline std::unique_ptr<Game> MakeRoundGame(FakeMedia& media, const std::string& saveDir) {
  auto game = std::make_unique<Game>(media);
  GiveTestHandles(game->assets);
  game->saveDir = saveDir;
  game->scene.currentScene = ScenePlay;
  game->scene.pendingScene = ScenePlay;
  game->scene.playNextScene = ScenePlay;
  ResetRound(game->play, game->rng);
  AssignSlotImages(game->play, game->assets);
  return game;
}

// A fresh game in the running round, with the frame loop at hand.
class RoundTest : public ::testing::Test {
 protected:
  FakeMedia media;
  ScratchDir scratch;  // where the round end writes the record file
  std::unique_ptr<Game> game = MakeRoundGame(media, scratch.Path());
  RawInput raw;
  PlayState& play = game->play;
  RoundState& round = game->play.round;

  // One pass of the frame loop with the keys as they stand in `raw`; the
  // log then holds that frame's calls alone.
  void Frame() {
    media.Clear();
    RunFrame(*game, raw);
  }
  void Hold(int keyCode, bool down) { raw.keys[keyCode] = down ? 1 : 0; }
  // Samples the keys as they stand, outside a frame (for rule-level tests).
  void Sample() { SampleInput(game->input, raw); }
};

}  // namespace hb::testing
