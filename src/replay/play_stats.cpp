#include "replay/play_stats.h"

#include <algorithm>

#include "game/arithmetic.h"
#include "input/input.h"
#include "round/hit_detection.h"
#include "round/round_update.h"

namespace hb {
namespace {

constexpr GameButton kWatchedButtons[] = {GameButton::Up,    GameButton::Down, GameButton::Left,
                                          GameButton::Right, GameButton::A,    GameButton::B,
                                          GameButton::Start};

// The value at `percent` of `total` counts (the lowest value whose running
// count reaches the rank: the lower median for 50).
template <std::size_t N>
std::int32_t Quantile(const std::array<std::int32_t, N>& counts, std::int32_t total,
                      std::int32_t percent, std::int32_t low) {
  if (total <= 0) return 0;
  const std::int64_t rank =
      std::max<std::int64_t>(1, (static_cast<std::int64_t>(total) * percent + 99) / 100);
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < N; ++i) {
    seen += counts[i];
    if (seen >= rank) return static_cast<std::int32_t>(i) + low;
  }
  return static_cast<std::int32_t>(N - 1) + low;
}

// Whether the potato that hit `tomato` was fired on its first chance: after
// the tomato started, and no potato fired from the same place on an earlier
// update since then would have hit it. Both move by the rules' own steps
// and meet in the rules' own zones; a potato's path is the same whenever it
// is fired, and the tomato falls straight down, so each earlier update needs
// only the few steps at which the potato passes the tomato's column.
bool FirstChance(const PlayState& play, const Tomato& started, std::int32_t lead, Shot shot) {
  // Fired before its tomato started (or on that update, whose firing comes
  // before its start): no chance was taken, the tomato met a potato already
  // on its way.
  if (lead <= 0) return false;
  constexpr int kPathSteps = 128;
  constexpr int kFallSteps = 1024;
  if (lead >= kFallSteps - kPathSteps) return false;
  const auto right = static_cast<float>(play.playField.width);
  const auto bottom = static_cast<float>(play.playField.height);
  // The potato's x after each update of its flight (k + 1 updates).
  float path[kPathSteps];
  int steps = 0;
  shot.flying = true;
  shot.spent = false;
  const float y = shot.y;
  while (steps < kPathSteps) {
    StepShot(shot, right);
    if (!shot.flying) break;
    path[steps++] = shot.x;
  }
  // The steps at which it is near enough the tomato's column to meet it:
  // no zone reaches further than the sum of the two sizes.
  const float reach = started.size + shot.size;
  const float column = started.x + 6.0f;
  int first = 0;
  while (first < steps && path[first] + 10.0f < column - reach) ++first;
  int last = first;
  while (last < steps && path[last] + 10.0f <= column + reach) ++last;
  // The tomato's y after each update since it started (n + 1 updates), as
  // long as it falls.
  float fall[kFallSteps];
  Tomato tomato = started;
  int falls = 0;
  const int needed = lead - 1 + last + 1;
  while (falls < needed && falls < kFallSteps) {
    StepTomato(tomato, right, bottom);
    if (!tomato.falling) break;
    fall[falls++] = tomato.y;
  }
  Tomato at = started;
  shot.y = y;
  // Fired `g` updates after the start, the potato is at path[k] when the
  // tomato is at fall[g + k] (both counted from the update after the fire).
  // No zone reaches a potato whose point is further than the two sizes
  // above or below the tomato's y.
  const float above = y - reach - reach;
  const float below = y + reach + reach;
  for (int g = 0; g < lead; ++g) {
    if (g + first >= falls || fall[g + first] > below) break;   // below it from now on
    if (fall[std::min(g + last, falls) - 1] < above) continue;  // still above it
    for (int k = first; k < last && g + k < falls; ++k) {
      at.y = fall[g + k];
      shot.x = path[k];
      if (FindHitZone(at, shot) != HitZone::None) return false;
    }
  }
  return true;
}

}  // namespace

bool operator==(const PlayStats& a, const PlayStats& b) {
  for (const auto field : kPlayStatsFields) {
    if (a.*field != b.*field) return false;
  }
  return true;
}

std::string PlayFlags(const PlayStats& s) {
  std::string flags;
  auto add = [&](const char* flag) {
    if (!flags.empty()) flags += ',';
    flags += flag;
  };
  const bool fastMean =
      s.frames > 0 && static_cast<std::int64_t>(s.presses) * 3600 >
                          static_cast<std::int64_t>(kFastMeanPressesPerMinute) * s.frames;
  if (fastMean || s.peakPresses > kFastPeakPresses) add("fast_inputs");
  if (s.holds >= kShortHoldsCounted && s.medianHold <= kShortHoldFrames) add("short_holds");
  if (s.reactions >= kReactionsCounted && s.medianReaction < kQuickReactionFrames) {
    add("inhuman_reaction");
  }
  if (s.hits >= kFirstChanceHitsCounted &&
      static_cast<std::int64_t>(s.firstChanceHits) * 100 >=
          static_cast<std::int64_t>(kFirstChancePercent) * s.hits) {
    add("perfect_timing");
  }
  // A potato fired before its tomato appeared meets it by chance: firing
  // blind, a player makes a third of the hits that way only for many
  // presses a hit.
  const std::int64_t unseen = static_cast<std::int64_t>(s.hits) - s.reactions;
  if (s.hits >= kForesightHitsCounted && unseen * 100 >= std::int64_t{kForesightPercent} * s.hits &&
      s.presses <= static_cast<std::int64_t>(kForesightPressesPerHit) * s.hits) {
    add("foresight");
  }
  return flags;
}

void PlayStatsCollector::WatchInFull(const Simulation& sim, std::int32_t frame) {
  // The buttons as the game read them this frame.
  const std::size_t ring = ringAt_;
  pressesInRing_ -= pressRing_[ring];
  pressRing_[ring] = 0;
  ringAt_ = ring == 59 ? 0 : ring + 1;
  ++stats_.frames;
  // Most frames have no key or pad bit down, and had none before.
  const bool anyDown = sim.input.heldGroups != 0 || sim.input.sampled.pad != 0;
  const bool wasHeld = anyHeld_;
  anyHeld_ = false;
  for (int b = 0; b < kButtons && (anyDown || wasHeld); ++b) {
    const bool held = IsHeld(sim.input, kWatchedButtons[b]);
    anyHeld_ = anyHeld_ || held;
    if (held && !held_[b]) {
      ++stats_.presses;
      ++pressRing_[ring];
      downAt_[b] = frame;
    } else if (!held && held_[b]) {
      ++stats_.holds;
      ++holdCounts_[static_cast<std::size_t>(std::min(frame - downAt_[b], kHoldCap))];
    }
    held_[b] = held;
  }
  pressesInRing_ += pressRing_[ring];
  stats_.peakPresses = std::max(stats_.peakPresses, pressesInRing_);

  // The slots, looked at only when the round's counters say something
  // happened: a potato fired (it still stands at the cannon), a tomato
  // started (still just above the field), a tomato hit (its popup's first
  // frame). Only one of each can start in an update.
  const PlayState& play = sim.play;
  const RoundState& round = play.round;
  const bool fired = round.shotCount != shotCount_;
  const bool started = round.spawnCount != spawnCount_;
  const bool hit = round.hitCount != hitCount_;
  shotCount_ = round.shotCount;
  spawnCount_ = round.spawnCount;
  hitCount_ = round.hitCount;
  // The updates the rules ran. The round's clock counts the resuming frame,
  // which runs none, instead of the pausing one, which runs its update: a
  // potato fired or a tomato started on the pausing frame is an update
  // further on than the paused clock says.
  const std::int32_t clock = WrappingAdd(round.roundFrame, round.paused ? 1 : 0);
  if (fired) {
    for (int j = 0; j < play.idle.shots.stepped; ++j) {
      const Shot& shot = play.shots[j];
      if (!shot.flying || shot.x != play.cannon.x || shot.y != play.cannon.y) continue;
      firedAt_[j] = clock;
      firedX_[j] = shot.x;
      firedY_[j] = shot.y;
      fired_[j] = true;
      matched_[j] = false;
      break;
    }
  }
  if (hit) {
    for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
      const ScorePopup& popup = play.popups[i];
      if (play.tomatoes[i].splatted && popup.active && popup.age == 0) Hit(play, i);
    }
  }
  if (started) {
    for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
      const Tomato& tomato = play.tomatoes[i];
      if (!tomato.falling || tomato.y != -tomato.size) continue;
      startedAt_[i] = clock;
      started_[i] = tomato;
      known_[i] = true;
      break;
    }
  }
}

void PlayStatsCollector::Hit(const PlayState& play, int i) {
  // The potato that splatted it: a spent one not yet matched whose point is
  // in one of its zones (neither has moved since the test); of two (both
  // score), the first fired. A tomato that started before the watch began
  // still takes its potatoes.
  const Tomato& tomato = play.tomatoes[i];
  int by = -1;
  for (int j = 0; j < play.idle.shots.stepped; ++j) {
    const Shot& shot = play.shots[j];
    if (!shot.spent || matched_[j] || !fired_[j]) continue;
    if (FindHitZone(tomato, shot) == HitZone::None) continue;
    matched_[j] = true;
    if (by < 0 || firedAt_[j] < firedAt_[by]) by = j;
  }
  if (by < 0 || !known_[i]) return;
  ++stats_.hits;
  const std::int32_t reaction = firedAt_[by] - startedAt_[i];
  if (reaction > 0) {
    ++stats_.reactions;
    ++reactionCounts_[static_cast<std::size_t>(std::min(reaction, kReactionCap))];
  }
  Shot fired = play.shots[by];
  fired.x = firedX_[by];
  fired.y = firedY_[by];
  if (FirstChance(play, started_[i], firedAt_[by] - startedAt_[i], fired)) {
    ++stats_.firstChanceHits;
  }
}

PlayStats PlayStatsCollector::Finish() const {
  PlayStats stats = stats_;
  stats.shortestHold = stats.holds > 0 ? Quantile(holdCounts_, 1, 100, 0) : 0;
  stats.medianHold = Quantile(holdCounts_, stats.holds, 50, 0);
  stats.medianReaction = Quantile(reactionCounts_, stats.reactions, 50, 0);
  stats.reactionP5 = Quantile(reactionCounts_, stats.reactions, 5, 0);
  return stats;
}

}  // namespace hb
