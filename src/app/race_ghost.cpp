#include "app/race_ghost.h"

#include <cstdio>
#include <type_traits>

#include "frame/frame_loop.h"
#include "game/random.h"
#include "game/scene_registers.h"
#include "replay/run_loop.h"
#include "replay/session_check.h"
#include "screens/framed_panels.h"

namespace hb {
namespace {

// The race's panel, right of the round's figures, and its text: black in
// the HUD font on the framed panel's lilac, as the results' online panel
// (at least 4.5:1).
constexpr std::int32_t kRaceLeft = 412;
constexpr std::int32_t kRaceTop = 12;
constexpr std::int32_t kRaceRight = 628;
constexpr std::int32_t kRaceBottom = 48;
constexpr std::int32_t kRaceInset = 8;
constexpr Color kRaceTextColor = MakeColor(0, 0, 0);
constexpr const char* kRaceGlyphs = "+-/ 0123456789位";
// A lead or place too long for the panel is shown as its most.
constexpr std::int64_t kMostRaceFigure = 9999999;

std::int64_t Shown(std::int64_t figure) {
  return figure > kMostRaceFigure    ? kMostRaceFigure
         : figure < -kMostRaceFigure ? -kMostRaceFigure
                                     : figure;
}

}  // namespace

// Restarting the ghost copies its state: no allocation in a frame.
static_assert(std::is_trivially_copyable_v<Simulation>);

bool RaceGhost::Prepare(const RaceRun& run, std::string& error) {
  replay_ = &run.replay;
  rank_ = run.rank;
  game_ = std::make_unique<Game>(media_);
  game_->io.dataFiles = false;
  SeedRandom(game_->sim.rng, run.replay.seed);
  if (StartUp(game_->sim, game_->io, FullScreenAnswer::Windowed) == -1) {
    error = "the raced run's game could not start";
    return false;
  }
  if (replay_->end > kMostFrames) {
    error = "the raced run's replay is longer than an hour";
    return false;
  }
  cursor_ = ReplayCursor{replay_, 0, {}};
  frame_ = 0;
  over_ = false;
  checking_ = true;
  // The whole session once, every checksum tested as the server's check
  // does, noting where the raced round begins: the frame on which the game
  // enters it after the rounds before it have ended.
  RoundEndWatch watch;
  std::int32_t roundsEnded = 0;
  bool inRound = false, found = false;
  const Simulation& sim = game_->sim;
  while (frame_ <= replay_->end && Step()) {
    if (RoundJustEnded(watch, sim)) ++roundsEnded;
    const bool entered = !inRound && sim.scene.currentScene == ScenePlay;
    inRound = sim.scene.currentScene == ScenePlay;
    if (!found && entered && roundsEnded == run.round - 1) {
      found = true;
      start_ = sim;
      startCursor_ = cursor_;
      startFrame_ = frame_;
    }
  }
  const bool astray = frame_ <= replay_->end;
  if (astray || !found || roundsEnded < run.round) {
    error = astray
                ? "the raced run's replay leaves its checksums at frame " + std::to_string(frame_)
            : !found ? "round " + std::to_string(run.round) +
                           " of the raced run does not begin inside its replay"
                     : "round " + std::to_string(run.round) +
                           " of the raced run does not end inside its replay";
    return false;
  }
  checking_ = false;
  Restart();
  return true;
}

void RaceGhost::Restart() {
  game_->sim = start_;
  cursor_ = startCursor_;
  frame_ = startFrame_;
  over_ = false;
}

bool RaceGhost::Step() {
  if (over_ || frame_ > replay_->end) {
    over_ = true;
    return false;
  }
  Simulation& sim = game_->sim;
  sim.frame = frame_;
  const RawInput& raw = ReplayInputAt(cursor_, frame_);
  // Prepare has tested every checksum of the session: racing it again
  // takes no more than the rules.
  if (RunFrame(sim, game_->io, raw, FramePicture::Skip) == FrameEnd::Quit ||
      (checking_ && !CheckFrame(sim, &cursor_, nullptr, frame_))) {
    over_ = true;
    return false;
  }
  ++frame_;
  return true;
}

bool RaceGhost::Behind(const Simulation& player) const {
  const Simulation& ghost = game_->sim;
  const std::int32_t at = ghost.play.round.roundFrame;
  const std::int32_t target = player.play.round.roundFrame;
  return at < target || (at == target && ghost.scene.sceneTimer > player.scene.sceneTimer);
}

bool RaceGhost::Level(const Simulation& player) const {
  const Simulation& ghost = game_->sim;
  return ghost.play.round.roundFrame == player.play.round.roundFrame &&
         ghost.scene.sceneTimer == player.scene.sceneTimer;
}

void RaceGhost::Follow(const Simulation& player) {
  if (game_ == nullptr) return;
  if (player.scene.currentScene != ScenePlay) {
    showing_ = false;
    return;
  }
  // A new round of the player's: the raced round starts again with it.
  if (!showing_) Restart();
  showing_ = true;
  for (int steps = 0; steps < kMostStepsPerFrame && !over_ && Behind(player); ++steps) Step();
  if (over_ || Level(player)) {
    lead_ = std::int64_t{player.play.round.score} - game_->sim.play.round.score;
  }
}

}  // namespace hb

namespace hb {

void FormatRaceLine(char (&out)[kRaceLineSize], std::int64_t lead, std::int64_t rank) {
  const long long shown = Shown(lead);
  const int n = std::snprintf(out, sizeof out, shown > 0 ? "+%lld" : "%lld", shown);
  if (rank > 0 && n > 0) {
    std::snprintf(out + n, sizeof out - static_cast<std::size_t>(n), " / %lld位",
                  static_cast<long long>(Shown(rank)));
  }
}

void PrepareRaceLine(Media& media, const Assets& assets) {
  media.PrepareText(assets.fontHud, kRaceGlyphs, kRaceTextColor);
}

void DrawRaceLine(const RaceGhost& ghost, Media& media, const Assets& assets) {
  if (!ghost.Showing()) return;
  char line[kRaceLineSize];
  FormatRaceLine(line, ghost.Lead(), ghost.Rank());
  DrawFramedPanel(media, kRaceLeft, kRaceTop, kRaceRight, kRaceBottom, 2);
  media.DrawTextWithFont(kRaceLeft + kRaceInset, kRaceTop + kRaceInset, line, kRaceTextColor,
                         assets.fontHud);
}

}  // namespace hb
