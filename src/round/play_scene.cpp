#include "round/play_scene.h"

#include "game/arithmetic.h"
#include "input/input.h"
#include "round/play_field_drawing.h"
#include "round/round_timing.h"
#include "round/round_update.h"
#include "round/tomato_animation.h"

namespace hb {
namespace {

constexpr const char* kPauseCaption = "きゅうけい";
constexpr Color kPauseCaptionColor = MakeColor(0, 0, 0);

}  // namespace

void UpdatePlayScene(Simulation& sim, Services& io) {
  SceneRegisters& scene = sim.scene;
  RoundState& round = sim.play.round;
  scene.playNextScene = ScenePlay;

  // The round moves only once the intro is over and until it has ended.
  if (SceneIsLive(scene)) {
    if (round.paused) {
      // The resuming frame moves nothing.
      if (IsPressed(sim.input, GameButton::Start)) round.paused = false;
    } else {
      // The pausing frame still runs its update.
      if (IsPressed(sim.input, GameButton::Start)) round.paused = true;
      UpdateRound(sim, io);
    }
  }

  // The intro's music and jingle, and the flash before the results.
  if (scene.sceneTimer == kPlayMusicAtTimer) PlayGameSound(io, bgmPlay, PlayMode::Loop);
  if (scene.sceneTimer == kStartJingleAtTimer) PlayGameSound(io, sndJingle1, PlayMode::Back);
  if (scene.sceneChangeDelay == kRoundEndFlashAt) sim.overlays.flashRequest = 1;

  if (!round.paused) AnimateTomatoes(sim.play);
}

void DrawPlayScene(const Simulation& sim, Media& media, const Assets& assets) {
  DrawPlayField(sim, media, assets);
  if (sim.play.round.paused) {
    media.DrawTextWithFont(200, 240, kPauseCaption, kPauseCaptionColor, assets.fontBig);
  }
}

void ListPlaySceneTexts(const Assets& assets, FixedTexts& texts) {
  texts.push_back({assets.fontBig, kPauseCaption, kPauseCaptionColor});
  ListPlayFieldTexts(assets, texts);
}

SceneId FinishPlayScene(Simulation& sim) {
  RoundState& round = sim.play.round;
  if (sim.scene.sceneTimer == 0 && !round.paused) {
    round.roundFrame = WrappingAdd(round.roundFrame, 1);
  }
  return sim.scene.playNextScene;
}

}  // namespace hb
