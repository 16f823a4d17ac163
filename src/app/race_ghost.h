// Racing a verified run: its replay played by a second game beside the
// player's, frame by frame, and the player's lead over it at the same
// round frame. The second game runs on no media and without data files, as
// the server's check runs it; it reads the player's state and never writes
// it, so the player's run, recording and verdict are the same with or
// without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frame/game.h"
#include "media/null_media.h"
#include "online/online.h"
#include "replay/replay_file.h"

namespace hb {

class RaceGhost {
 public:
  // The most frames the ghost runs after one of the player's: where the
  // raced run paused, or lost time, it catches up this fast.
  static constexpr int kMostStepsPerFrame = 8;
  // The longest raced session played (an hour, as the server's check).
  static constexpr std::int32_t kMostFrames = 60 * 60 * 60;

  // Before frame 0: plays the raced session up to the first frame of its
  // round, where every round of the player's starts it again. False, with
  // why, when its replay leaves its checksums or never gets there. `run`
  // must outlive the ghost.
  bool Prepare(const RaceRun& run, std::string& error);

  // After each of the player's frames: in a round, the ghost plays on up to
  // the player's round frame (never past it), and the lead is taken when
  // both stand at the same one; out of one, the next round starts afresh.
  // Allocates nothing.
  void Follow(const Simulation& player);

  // Whether the line is shown: the player is in a round. Each round the
  // player begins starts the raced round again.
  bool Showing() const { return showing_; }
  // The player's score less the raced run's, at the same round frame (the
  // raced run's final score once its round is over).
  std::int64_t Lead() const { return lead_; }
  // The raced run's place in the table (0: not known).
  std::int64_t Rank() const { return rank_; }
  // The state of the raced game (for tests).
  const Simulation& State() const { return game_->sim; }
  // Whether the raced round is over (its replay has ended).
  bool Over() const { return over_; }

 private:
  // Back to the first frame of the raced round.
  void Restart();
  // One frame of the raced session; false once it is over or went astray.
  bool Step();
  // Whether the raced game stands behind the player's: an earlier round
  // frame, or the same one with more of the scene's timer left.
  bool Behind(const Simulation& player) const;
  bool Level(const Simulation& player) const;

  NullMedia media_;
  std::unique_ptr<Game> game_;
  const Replay* replay_ = nullptr;
  ReplayCursor cursor_;
  std::int32_t frame_ = 0;  // the raced session's next frame
  bool over_ = false;       // its round is over (or its replay went astray)
  bool checking_ = true;    // its checksums are tested (while it is prepared)
  // The raced game at the first frame of its round.
  Simulation start_;
  ReplayCursor startCursor_;
  std::int32_t startFrame_ = 0;
  bool showing_ = false;
  std::int64_t lead_ = 0;
  std::int64_t rank_ = 0;
};

// The race's line: the lead with its sign ("+120", "-40", "0") and the
// raced run's place ("+120 / 1位"; the lead alone when the place is not
// known). `out` holds kRaceLineSize bytes.
inline constexpr std::size_t kRaceLineSize = 48;
void FormatRaceLine(char (&out)[kRaceLineSize], std::int64_t lead, std::int64_t rank);

// Before frame 0: makes ready every glyph the line is drawn with.
void PrepareRaceLine(Media& media, const Assets& assets);
// Draws the line in a panel of its own at the top right, beside the
// round's figures, over the picture of the frame.
void DrawRaceLine(const RaceGhost& ghost, Media& media, const Assets& assets);

}  // namespace hb
