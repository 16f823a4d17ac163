// Players that play a round live, frame by frame, from the game's own state,
// as a cheat would from the seed it was given (the state is exactly what a
// program simulating the game from that seed computes): a bot with perfect
// timing, a masher, and a scripted human-like player, each recorded as the
// game records a session for the score server, up to its first round's end.
#pragma once

#include <cstdint>
#include <memory>

#include "media/null_media.h"
#include "replay/replay_file.h"
#include "replay/run_loop.h"
#include "replay/session_check.h"
#include "round/hit_detection.h"
#include "round/round_update.h"
#include "round/tomato_spawning.h"
#include "support/recorded_session.h"

namespace hb::testing {

// Whether a potato fired this frame from where the cannon stands (it does
// not move this frame) would hit the tomato in slot `i`, by the rules' own
// steps: this frame moves the tomato before the potato is fired, and from
// the next frame on both move before the hit test.
inline bool HitsIfFiredNow(const PlayState& play, Tomato tomato) {
  if (!tomato.falling) return false;
  const auto right = static_cast<float>(play.playField.width);
  const auto bottom = static_cast<float>(play.playField.height);
  StepTomato(tomato, right, bottom);
  Shot shot;
  shot.x = play.cannon.x;
  shot.y = play.cannon.y;
  shot.flying = true;
  while (tomato.falling) {
    StepShot(shot, right);
    if (!shot.flying) return false;
    StepTomato(tomato, right, bottom);
    if (tomato.falling && FindHitZone(tomato, shot) != HitZone::None) return true;
  }
  return false;
}

inline bool HitsIfFiredNow(const PlayState& play, int i) {
  return HitsIfFiredNow(play, play.tomatoes[i]);
}

// The updates from now to the first on which a potato fired from where the
// cannon stands would hit the tomato in slot `i` (0: this one), or -1.
inline int UpdatesToChance(const PlayState& play, int i) {
  Tomato tomato = play.tomatoes[i];
  const auto right = static_cast<float>(play.playField.width);
  const auto bottom = static_cast<float>(play.playField.height);
  for (int d = 0; tomato.falling; ++d) {
    if (HitsIfFiredNow(play, tomato)) return d;
    StepTomato(tomato, right, bottom);
  }
  return -1;
}

// A player of one round: starts it from the title, plays it while it is
// live, and ends the run at its end.
class LivePlayer : public RunObserver {
 public:
  explicit LivePlayer(const Simulation& sim) : sim_(sim) {}

  const RawInput& LiveInput(std::int32_t frame) override {
    input_ = RawInput{};
    if (sim_.scene.currentScene == ScenePlay && SceneIsLive(sim_.scene)) {
      Play(sim_.play, frame);
    } else if (frame == 2) {
      input_.keys[key::kZ] = 1;  // the title's start
    }
    return input_;
  }

  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    if (!RoundJustEnded(watch_, sim)) return true;
    score = sim.play.round.score;
    hitRate = sim.play.round.hitRate;
    end = frame;
    return false;
  }

  std::int32_t score = 0;
  std::int32_t hitRate = 0;  // of the round, in per cent
  std::int32_t end = -1;

 protected:
  virtual void Play(const PlayState& play, std::int32_t frame) = 0;
  void Down(int key) { input_.keys[key] = 1; }
  const Simulation& Sim() const { return sim_; }

 private:
  const Simulation& sim_;
  RawInput input_;
  RoundEndWatch watch_;
};

// Looks ahead with the rules at every falling tomato and fires on the very
// first frame a potato from where the cannon stands would hit one (or
// `late` frames after it, if it still would); the cannon stays where the
// round put it, which every tomato falls past.
class PerfectBot : public LivePlayer {
 public:
  explicit PerfectBot(const Simulation& sim, int late = 0) : LivePlayer(sim), late_(late) {}

 protected:
  void Play(const PlayState& play, std::int32_t frame) override {
    for (int i = 0; i < kSlotCount; ++i) {
      if (play.tomatoes[i].falling) continue;
      aimed_[i] = false;
      chances_[i] = 0;
    }
    if (fired_) {  // the fire button goes up between two shots
      fired_ = false;
      return;
    }
    for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
      if (aimed_[i] || !HitsIfFiredNow(play, i)) continue;
      if (chances_[i] == 0) chances_[i] = frame;
      if (frame - chances_[i] >= late_) {
        aimed_[i] = true;
        fired_ = true;
        Down(key::kZ);
        return;
      }
    }
  }

 private:
  int late_;
  bool aimed_[kSlotCount] = {};
  std::int32_t chances_[kSlotCount] = {};  // the frame each tomato's chance came
  bool fired_ = false;
};

// Fire down for one frame and up for `upFrames` (1 or 2), all round, while
// the cannon sweeps up and down.
class Masher : public LivePlayer {
 public:
  Masher(const Simulation& sim, int upFrames) : LivePlayer(sim), period_(upFrames + 1) {}

 protected:
  void Play(const PlayState&, std::int32_t frame) override {
    if (frame % period_ == 0) Down(key::kZ);
    if (frame % 240 < 60) Down(key::kUp);
    if (frame % 240 >= 120 && frame % 240 < 180) Down(key::kDown);
  }

 private:
  int period_;
};

// A person, roughly: sees a chance 200 to 400 ms after it comes (and then
// it may be gone: a miss), holds fire for 4 to 8 frames, fires now and then
// at nothing, and moves the cannon for 10 to 40 frames at a time.
class HumanLike : public LivePlayer {
 public:
  HumanLike(const Simulation& sim, std::uint32_t seed) : LivePlayer(sim), state_(seed | 1) {}

 protected:
  void Play(const PlayState& play, std::int32_t frame) override {
    for (int i = 0; i < kSlotCount; ++i) {
      if (!play.tomatoes[i].falling) seen_[i] = false;
    }
    if (frame < moveUntil_) Down(moveKey_);
    if (frame >= nextMove_ && frame >= moveUntil_) {
      moveKey_ = Next(2) == 0 ? key::kUp : key::kDown;
      moveUntil_ = frame + 10 + Next(31);
      nextMove_ = moveUntil_ + 120 + Next(240);
    }
    if (frame < fireUntil_) {
      Down(key::kZ);
      return;
    }
    if (frame < fireUntil_ + 3) return;  // the finger comes up
    if (fireAt_ <= frame && fireAt_ >= 0) {
      fireAt_ = -1;
      fireUntil_ = frame + 4 + Next(5);
      Down(key::kZ);
      return;
    }
    if (fireAt_ < 0) {
      for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
        if (!seen_[i] && frame >= moveUntil_ && HitsIfFiredNow(play, i)) {
          seen_[i] = true;
          fireAt_ = frame + 12 + Next(13);
          break;
        }
      }
      if (fireAt_ < 0 && Next(90) == 0) fireAt_ = frame + 12 + Next(13);
    }
  }

 private:
  std::int32_t Next(std::uint32_t below) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<std::int32_t>((state_ >> 8) % below);
  }

  std::uint32_t state_;
  bool seen_[kSlotCount] = {};
  std::int32_t fireAt_ = -1;
  std::int32_t fireUntil_ = 0;
  std::int32_t moveUntil_ = 0;
  std::int32_t nextMove_ = 300;
  int moveKey_ = key::kUp;
};

// The pause key pressed `at` updates from a chance (before it: negative),
// and the frames the round then stays paused before the key goes down again
// to resume it (at least 1: the key comes up in between).
struct Pause {
  int at = 0;
  int frames = 1;
};
inline constexpr Pause kNoPause{1 << 20, 1};
// As a first pause: on the update each tomato starts, until one is fired at.
inline constexpr int kOnStart = -(1 << 20);

// Pauses on the way to one tomato's first chance and fires once, `late`
// updates after that chance (the pausing frames run their update, the
// resuming ones none), at the first tomato whose chance comes 20 updates
// or more ahead (with kOnStart, of those started on a pause); then plays
// no more. Two pauses at most, at least two
// updates apart.
class PausingBot : public LivePlayer {
 public:
  PausingBot(const Simulation& sim, int late, Pause first, Pause second)
      : LivePlayer(sim), late_(late), pauses_{first, second} {}

 protected:
  void Play(const PlayState& play, std::int32_t) override {
    if (play.round.paused) {
      if (++pausedFor_ > pauseFrames_) {
        pausedFor_ = 0;
        Down(key::kSpace);
      }
      return;
    }
    const bool onStart = pauses_[0].at == kOnStart;
    if (onStart && chance_ < 0 && TomatoDue(play.round)) {
      pauseFrames_ = pauses_[0].frames;
      Down(key::kSpace);
      ++update_;
      return;
    }
    for (int i = 0; i < play.idle.tomatoes.stepped && chance_ < 0; ++i) {
      const Tomato& tomato = play.tomatoes[i];
      if (onStart && tomato.y != -tomato.size) continue;
      const int ahead = UpdatesToChance(play, i);
      if (ahead >= 20) chance_ = update_ + ahead;
    }
    if (chance_ >= 0) {
      for (const Pause& pause : pauses_) {
        if (update_ != chance_ + pause.at) continue;
        pauseFrames_ = pause.frames;
        Down(key::kSpace);
      }
      if (update_ == chance_ + late_) Down(key::kZ);
    }
    ++update_;  // this frame's, the pausing one's too
  }

 private:
  int late_;
  Pause pauses_[2];
  int update_ = 0;  // updates of the round run before this frame's
  int chance_ = -1;
  int pauseFrames_ = 0;
  int pausedFor_ = 0;
};

// Plays one round with a player made of the game's state and `args`, and
// records it as the game does online; `hitRate` gets the round's.
template <class Player, class... Args>
RecordedSession RecordPlayerHitRate(std::uint32_t seed, std::int32_t& hitRate, Args... args) {
  RecordedSession session;
  NullMedia media;
  auto game = std::make_unique<Game>(media);
  game->io.dataFiles = false;
  SeedRandom(game->sim.rng, seed);
  StartUp(game->sim, game->io, FullScreenAnswer::Windowed);
  Player player(game->sim, args...);
  ReplayRecorder recorder;
  StartRecording(recorder, seed, kRulesVersion);
  RunLoop(*game, {nullptr, &recorder}, player);
  session.text = ReplayText(recorder.replay);
  session.scores.push_back(player.score);
  session.ends.push_back(player.end);
  hitRate = player.hitRate;
  return session;
}

// The same, without the hit rate.
template <class Player, class... Args>
RecordedSession RecordPlayer(std::uint32_t seed, Args... args) {
  std::int32_t hitRate = 0;
  return RecordPlayerHitRate<Player>(seed, hitRate, args...);
}

}  // namespace hb::testing
