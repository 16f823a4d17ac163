/*
 * Brings the game up once, then advances it one frame per call. StartUp starts the media layer,
 * loads pictures, sounds and saved data, and begins the title music. RunFrame takes raw input
 * through the current scene's update, drawing and finish, then the overlays and the scene-change
 * countdown. Both copy sim.frame into the trace and neither advances it, so the caller sets it
 * before each frame.
 */
#include "frame/frame_loop.h"

#include "frame/overlays.h"
#include "frame/scene_dispatch.h"
#include "input/input.h"
#include "round/play_scene.h"
#include "save/record_file.h"
#include "save/settings_file.h"

namespace hb {
namespace {

void NoteSceneChange(const Simulation& sim, Services& io, SceneId before) {
  if (sim.scene.currentScene != before) {
    TraceEvent(io.trace, "scene", SceneName(sim.scene.currentScene));
  }
}

}  // namespace

int StartUp(Simulation& sim, Services& io, FullScreenAnswer answer) {
  Media& media = io.media;
  io.trace.frame = sim.frame;
  bool fullScreen = answer == FullScreenAnswer::FullScreen;
  if (answer == FullScreenAnswer::Ask) {
    fullScreen = media.AskYesNo("フルスクリーンにしますか？", "ハタケバスター");
    // A stop signal while the question was up: the game ends before it
    // begins.
    if (media.CloseRequested()) return kStartUpStopped;
  }
  media.ChangeWindowMode(!fullScreen);
  media.SetWindowScale(1.0, -1.0);
  media.SetWindowTitle("ハタケバスター");
  media.SetRunWhileInactive(false);
  if (media.MediaInit() == -1) return -1;
  media.SetWindowIcon(FindWindowIcon(io.assets).c_str());

  // The loading picture stays up while everything is read.
  media.ShowImageFile(FindAsset(io.assets, kOptionsPicture).c_str(), 0, 0, false);
  media.SetDefaultFontSize(28);
  media.DrawText(480, 420, "ロード中...", MakeColor(0, 0, 0));
  media.PresentFrame();

  media.SetClearColor(128, 128, 128);
  media.SetTransparentColor(0, 255, 0);

  CreateFonts(io);
  // Every glyph the scenes draw is made now, in each of its colors, rather
  // than at its first sight in the middle of the game.
  FixedTexts texts;
  ListSceneTexts(sim, io.assets, texts);
  for (const FixedText& text : texts) media.PrepareText(text.font, text.text, text.color);
  LoadHowToImage(io);
  LoadSounds(io);
  LoadOptionsImage(io);
  sim.screens.volumeHoldCounter = 0;
  // The reset is handed sim.rng, so a repeatable run has to seed it before StartUp, as
  // RaceGhost::Prepare does.
  ResetRound(sim.play, sim.rng);
  LoadPlayImages(io);
  LoadScreenImages(io);
  sim.screens.resultsFrame = 0;
  RemoveDataFileLeftovers(io);
  ReadRecordFile(io, sim.records);
  ReadSettingsFile(io, sim.settings);
  ApplyVolumes(io, sim.settings);
  PlayGameSound(io, bgmTitle, PlayMode::Loop);
  return 0;
}

FrameEnd RunFrame(Simulation& sim, Services& io, const RawInput& raw, FramePicture picture,
                  FrameInput input) {
  Media& media = io.media;
  const bool draw = picture == FramePicture::Draw;
  io.trace.frame = sim.frame;
  if (draw) media.ClearScreen();
  if (input == FrameInput::Same) {
    SampleSameInput(sim.input);
  } else {
    SampleInput(sim.input, raw);
  }
  if (IsKeyDown(raw, key::kEscape)) return FrameEnd::Quit;
  if (IsKeyDown(raw, key::kLeftControl) && IsKeyDown(raw, key::kTwo)) {
    media.SetWindowScale(2.0, -1.0);
  }

  // Fixed before the update, so drawing and finishing stay with the same scene even when the
  // update changes currentScene.
  const SceneId body = sim.scene.currentScene;
  if (body == SceneQuit) return FrameEnd::Quit;
  UpdateSceneBody(body, sim, io);
  if (draw) DrawSceneBody(body, sim, media, io.assets);
  FinishSceneBody(body, sim);
  NoteSceneChange(sim, io, body);

  if (draw) DrawFlashOverlay(sim.overlays, media, MakeColor(0, 0, 0));
  // Stepped outside the draw test, so that a skipped picture leaves the overlays where a drawn one
  // would.
  StepFlashOverlay(sim.overlays);
  if (draw) DrawHowToOverlay(sim.overlays, media, io.assets.imgHowTo);
  StepHowToOverlay(sim.overlays);

  // Taken afresh after the body, so a switch made by the countdown is traced apart from one the
  // body made. A switch to SceneQuit here still returns Present; the next RunFrame gives Quit.
  const SceneId before = sim.scene.currentScene;
  TickSceneChange(sim.scene);
  NoteSceneChange(sim, io, before);
  return FrameEnd::Present;
}

}  // namespace hb
