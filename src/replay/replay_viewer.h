// A replay watched at will: played forward, paused, stepped back and sought
// to any frame. The simulation is a plain record, so a copy of it every
// kViewerKeepPeriod frames (in room taken before the viewing starts) lets any
// frame be reached by playing at most that many frames from the copy before
// it, without pictures or sounds.
//
// Every frame played forward tests the replay's check of it, as the run loop
// does. Only a frame played for the first time reaches the run's trace and
// saved files; played again it is quiet. So however the replay is watched,
// the frames, the trace and the saves are those of a plain replay.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "replay/replay_file.h"

namespace hb {

// A state is kept before every frame that is a whole multiple of this (a
// longer replay keeps them further apart, see KeepPeriod).
inline constexpr std::int32_t kViewerKeepPeriod = 180;
// At most this many states are kept, however long the replay.
inline constexpr std::int32_t kViewerMostKept = 2048;

// The period the states of a replay ending at `end` are kept at.
std::int32_t KeepPeriod(std::int32_t end);

// Why no frame follows the last one played.
enum class ViewerEnd {
  None,    // more frames follow
  Replay,  // the replay's last frame
  Quit,    // the frame quit the game (the replay's Escape, or the title's Quit)
  Desync,  // the state after the frame differs from the replay's checksum
};

class ReplayViewer {
 public:
  // `game` stands before frame 0: started up and seeded with the replay's
  // seed. Its services are the run's: their trace and saved files get the
  // frames played for the first time, their sounds the frames played with
  // sound. Both must outlive the viewer.
  ReplayViewer(Game& game, const Replay& replay);
  ReplayViewer(const ReplayViewer&) = delete;
  ReplayViewer& operator=(const ReplayViewer&) = delete;

  // The last frame played: the state is the one after it; -1 before frame 0.
  std::int32_t Frame() const { return frame_; }
  // The furthest frame ever played.
  std::int32_t Reached() const { return reached_; }
  // The last frame there is to play: the replay's end, or the frame found
  // to quit or to differ.
  std::int32_t LastFrame() const { return lastFrame_; }
  // Why no frame follows Frame(); None while one does.
  ViewerEnd End() const { return frame_ < lastFrame_ ? ViewerEnd::None : end_; }
  const Simulation& State() const { return game_.sim; }
  // The input of Frame() (none before frame 0).
  const RawInput& Input() const { return cursor_.state; }

  // Plays the next frame, with its picture or not, with its sounds or
  // silent. false: there is none (End() says why).
  bool Step(FramePicture picture, bool sound);
  // Puts the state after `frame`, limited to -1 .. LastFrame(), by playing
  // from the nearest state kept at or before it (or from where it stands,
  // when that is nearer), every frame without its picture and silent.
  void SeekTo(std::int32_t frame);
  // Draws the picture of Frame() again (nothing before frame 0), silent,
  // changing no state.
  void Repaint();
  // Stops the music the services left playing (when the viewing falls
  // silent).
  void StopMusic();
  // Starts the music the game is playing after Frame(), each from where it
  // has come to by then, with the frame's volumes (when the viewing is heard
  // again: after a seek, a pause, another speed).
  void PlayMusic();

 private:
  struct Kept {
    Simulation sim;
    ReplayCursor cursor;
    MusicPlaying music[kBgmCount];
    bool kept = false;
  };
  Kept KeepNow() const;

  // Plays frame_ + 1; the state before it is kept for Repaint when asked.
  void PlayNext(FramePicture picture, bool sound, bool keepBefore);
  void Restore(const Kept& kept);

  Game& game_;
  const std::int32_t period_;
  std::vector<Kept> kept_;  // kept_[i]: the state before frame i * period_
  Kept before_;             // the state before Frame(), for Repaint
  Simulation scratch_;      // where Repaint plays
  ReplayCursor cursor_;
  std::int32_t frame_ = -1;
  std::int32_t reached_ = -1;
  std::int32_t lastFrame_;
  ViewerEnd end_ = ViewerEnd::Replay;
  // The run's own services, and a silent bank of the same sounds.
  std::FILE* const traceFile_;
  const bool dataFiles_;
  const SoundBank sounds_;
  SoundBank silent_;
};

}  // namespace hb
