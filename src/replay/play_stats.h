// How a round was played, beyond its score: figures taken frame by frame
// from the replayed state of the round (the buttons as the game read them,
// the potatoes and tomatoes as the rules moved them), and the flags of a
// round played beyond what people do. The check of a session gathers them
// in the same replay as its verdict.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/round_state.h"
#include "game/simulation.h"

namespace hb {

// The figures of one round, all in frames (1/60 s) or counts, so that they
// are the same on every machine.
struct PlayStats {
  std::int32_t frames = 0;        // frames of the round's play scene watched
  std::int32_t presses = 0;       // buttons going down (any of the seven)
  std::int32_t peakPresses = 0;   // most presses in 60 frames in a row
  std::int32_t holds = 0;         // presses released within the round
  std::int32_t shortestHold = 0;  // frames a button stayed down; 0 without holds
  std::int32_t medianHold = 0;
  std::int32_t hits = 0;  // hits matched with the potato that made them
  // Updates of the round (paused frames left out; the frame the pause key
  // went down on runs its update) from a tomato's start to the firing of
  // the potato that hit it, of the hits fired after their tomato started
  // (one fired before met it by chance: no reaction).
  std::int32_t reactions = 0;
  std::int32_t medianReaction = 0;
  std::int32_t reactionP5 = 0;  // its 5th percentile
  // Hits fired on the first update a hit on that tomato became possible:
  // fired after the tomato started, and no potato fired from the same place
  // on any update since then would have hit it (both moved by the rules).
  std::int32_t firstChanceHits = 0;
};

bool operator==(const PlayStats& a, const PlayStats& b);

// Every figure of PlayStats in the order above, for what stores them.
inline constexpr std::int32_t PlayStats::*kPlayStatsFields[] = {
    &PlayStats::frames,     &PlayStats::presses,        &PlayStats::peakPresses,
    &PlayStats::holds,      &PlayStats::shortestHold,   &PlayStats::medianHold,
    &PlayStats::hits,       &PlayStats::reactions,      &PlayStats::medianReaction,
    &PlayStats::reactionP5, &PlayStats::firstChanceHits};

// Beyond these a round is flagged for review (docs/server.md gives their
// sources). A flag needs enough of its events to mean anything.
inline constexpr std::int32_t kFastMeanPressesPerMinute = 11 * 60;  // mean over the round
inline constexpr std::int32_t kFastPeakPresses = 16;                // in one second
inline constexpr std::int32_t kShortHoldFrames = 1;                 // the median hold, at most
inline constexpr std::int32_t kShortHoldsCounted = 20;
inline constexpr std::int32_t kQuickReactionFrames = 6;  // the median, below: 100 ms
inline constexpr std::int32_t kReactionsCounted = 5;
inline constexpr std::int32_t kFirstChancePercent = 50;  // of the hits, at least
inline constexpr std::int32_t kFirstChanceHitsCounted = 10;
// Hits fired before their tomato appeared (hits without a reaction), of
// the hits, at least; with at most this many presses for each hit.
inline constexpr std::int32_t kForesightPercent = 33;
inline constexpr std::int32_t kForesightHitsCounted = 10;
inline constexpr std::int32_t kForesightPressesPerHit = 3;

// The flags of the figures, in this order, joined by commas: fast_inputs,
// short_holds, inhuman_reaction, perfect_timing, foresight; "" for none.
std::string PlayFlags(const PlayStats& stats);

// Gathers a round's figures: Watch after every frame of the round (the
// frames of its play scene), then Finish. Fixed tables, nothing allocated.
class PlayStatsCollector {
 public:
  // Most frames of a round are quiet: no button down now or on the frame
  // before, no potato fired, no tomato started or hit. Such a frame only
  // moves the ring of presses on (a press leaving it cannot raise the peak),
  // which Watch does inline; any other frame is watched in full.
  void Watch(const Simulation& sim, std::int32_t frame) {
    const RoundState& round = sim.play.round;
    if (anyHeld_ || sim.input.heldGroups != 0 || sim.input.sampled.pad != 0 ||
        round.shotCount != shotCount_ || round.spawnCount != spawnCount_ ||
        round.hitCount != hitCount_) {
      WatchInFull(sim, frame);
      return;
    }
    pressesInRing_ -= pressRing_[ringAt_];
    pressRing_[ringAt_] = 0;
    ringAt_ = ringAt_ == 59 ? 0 : ringAt_ + 1;
    ++stats_.frames;
  }
  // Every frame as Watch sees it, quiet or not: the figures' definition,
  // against which the tests hold Watch.
  void WatchInFull(const Simulation& sim, std::int32_t frame);
  PlayStats Finish() const;

 private:
  static constexpr int kButtons = 7;
  static constexpr int kHoldCap = 600;       // longer holds count as this
  static constexpr int kReactionCap = 1023;  // longer reactions count as this
  void Hit(const PlayState& play, int tomato);

  PlayStats stats_;
  bool held_[kButtons] = {};
  bool anyHeld_ = false;
  std::int32_t downAt_[kButtons] = {};
  std::array<std::int32_t, 60> pressRing_{};  // presses of the last 60 frames
  std::size_t ringAt_ = 0;                    // this frame's place in it: frames % 60
  std::int32_t pressesInRing_ = 0;
  std::array<std::int32_t, kHoldCap + 1> holdCounts_{};
  std::array<std::int32_t, kReactionCap + 1> reactionCounts_{};
  // The round's counters as the last frame left them.
  std::int32_t shotCount_ = 0;
  std::int32_t spawnCount_ = 0;
  std::int32_t hitCount_ = 0;
  // Each potato slot's last firing, seen since the watch began, in updates
  // of the round, and whether its hit has been matched.
  bool fired_[kSlotCount] = {};
  bool matched_[kSlotCount] = {};
  std::int32_t firedAt_[kSlotCount] = {};
  float firedX_[kSlotCount] = {};
  float firedY_[kSlotCount] = {};
  // Each tomato slot's last start, seen since the watch began.
  bool known_[kSlotCount] = {};
  std::int32_t startedAt_[kSlotCount] = {};
  Tomato started_[kSlotCount];
};

}  // namespace hb
