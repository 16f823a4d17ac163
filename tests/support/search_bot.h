// A bot that searches the rules for the best round, as a cheat with the
// game's rules and the ticket's seed would: when the round goes live it
// plays the whole round ahead on copies of the Simulation (a plain record),
// a beam of the best few states over short input sequences (a step of a few
// frames: fire or not, the cannon up, down or still), and then plays the
// best sequence it found. Tomatoes start by the seed alone, whatever the
// player does, so the round it plays is the round it searched.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "game/scene_registers.h"
#include "media/null_media.h"
#include "round/cannon.h"
#include "round/hit_detection.h"
#include "round/round_update.h"
#include "support/play_bots.h"

namespace hb::testing {

struct SearchOptions {
  int beam = 4;        // states kept after each step
  int stepFrames = 4;  // frames of one step; fire is held for all but the last
};

// The worth of a state for the search: its score, the points its potatoes
// in the air will make (a miss costs dearly: it breaks the chain and the hit
// rate), and how close the cannon stands to where the next tomato nobody
// aims at can be hit in its upper zone.
inline double SearchValue(const PlayState& play) {
  const auto right = static_cast<float>(play.playField.width);
  const auto bottom = static_cast<float>(play.playField.height);
  // The potatoes in the air and the falling tomatoes, moved on by the rules'
  // own steps until every potato has hit or left.
  Shot shots[kSlotCount];
  int shotCount = 0;
  for (int j = 0; j < play.idle.shots.stepped; ++j) {
    if (play.shots[j].flying) shots[shotCount++] = play.shots[j];
  }
  Tomato tomatoes[kSlotCount];
  bool aimedAt[kSlotCount] = {};
  int tomatoCount = 0;
  for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
    if (play.tomatoes[i].falling) tomatoes[tomatoCount++] = play.tomatoes[i];
  }
  double value = play.round.score;
  std::int32_t combo = play.round.combo;
  for (int flying = shotCount; flying > 0;) {
    for (int j = 0; j < shotCount; ++j) {
      if (shots[j].flying && StepShot(shots[j], right)) {
        value -= 400.0 + 10.0 * combo;
        combo = 0;
      }
    }
    for (int i = 0; i < tomatoCount; ++i) StepTomato(tomatoes[i], right, bottom);
    for (int i = 0; i < tomatoCount; ++i) {
      if (!tomatoes[i].falling) continue;
      for (int j = 0; j < shotCount; ++j) {
        if (!shots[j].flying) continue;
        const HitZone zone = FindHitZone(tomatoes[i], shots[j]);
        if (zone == HitZone::None) continue;
        ++combo;
        value += zone == HitZone::Upper ? 90.0 + 2 * (combo / 5) : 10.0 + combo / 5;
        shots[j].flying = false;
        tomatoes[i].falling = false;
        aimedAt[i] = true;
      }
    }
    flying = 0;
    for (int j = 0; j < shotCount; ++j) flying += shots[j].flying ? 1 : 0;
  }
  // The lowest tomato left that a potato fired from the cannon's height
  // could strike in its upper zone, and that height, once the cannon has
  // moved there (the tomato falls on meanwhile).
  const Cannon& cannon = play.cannon;
  const float top = kCannonTop;
  const float lowest = bottom - static_cast<float>(kCannonBottomMargin);
  float best = -1.0f;
  float target = 0.0f;
  for (int i = 0; i < play.idle.tomatoes.stepped; ++i) {
    const Tomato& t = play.tomatoes[i];
    if (!t.falling || aimedAt[i] || t.y <= best) continue;
    const float flight = (t.x + 6.0f - cannon.x - 10.0f) / 12.5f;
    float moves = 0.0f;
    float height = 0.0f;
    for (int pass = 0; pass < 3; ++pass) {
      height = t.y + t.vy * (moves + flight + 1.0f) - 8.0f;
      moves = std::fabs(height - cannon.y) / kCannonStep;
    }
    if (height < top || height > lowest) continue;
    best = t.y;
    target = height;
  }
  if (best >= 0.0f) value -= 0.5 * std::fabs(target - cannon.y);
  return value;
}

class SearchBot : public LivePlayer {
 public:
  explicit SearchBot(const Simulation& sim, SearchOptions options = {})
      : LivePlayer(sim), options_(options), media_(), scratch_(std::make_unique<Game>(media_)) {
    scratch_->io.dataFiles = false;
  }

 protected:
  void Play(const PlayState&, std::int32_t frame) override {
    if (plan_.empty()) Search(frame);
    const std::size_t at = static_cast<std::size_t>(frame - start_);
    if (at >= plan_.size()) return;
    const Move move = plan_[at];
    if (move.fire) Down(key::kZ);
    if (move.up) Down(key::kUp);
    if (move.down) Down(key::kDown);
  }

 private:
  struct Move {
    bool fire = false;
    bool up = false;
    bool down = false;
  };
  struct Node {
    Simulation sim;
    double value = 0;
    int parent = -1;  // its place in the beam it came from
    int action = 0;   // fire * 3 + move (0 still, 1 up, 2 down)
  };
  static constexpr int kActions = 6;

  static bool Playing(const Simulation& sim) {
    return sim.scene.currentScene == ScenePlay && SceneIsLive(sim.scene);
  }

  // One step of `action` on `sim`, frame by frame as the loop runs it.
  void Step(Simulation& sim, int action) {
    for (int f = 0; f < options_.stepFrames && Playing(sim); ++f) {
      RawInput raw;
      raw.keys[key::kZ] = action >= 3 && f + 1 < options_.stepFrames ? 1 : 0;
      raw.keys[key::kUp] = action % 3 == 1 ? 1 : 0;
      raw.keys[key::kDown] = action % 3 == 2 ? 1 : 0;
      RunFrame(sim, scratch_->io, raw, FramePicture::Skip);
    }
  }

  void Search(std::int32_t frame) {
    start_ = frame;
    // The beam's states, and each step's choices: the state each came
    // from (its place in the step before) and its action.
    std::vector<Node> beam{Node{Sim(), 0, -1, 0}};
    std::vector<std::vector<std::pair<int, int>>> steps;
    std::vector<Node> next;
    std::vector<int> order;
    while (true) {
      bool live = false;
      next.clear();
      next.reserve(beam.size() * kActions);
      for (int p = 0; p < static_cast<int>(beam.size()); ++p) {
        if (!Playing(beam[p].sim)) {  // the round is over: it stays as it ended
          next.push_back(Node{beam[p].sim, 1e9 + beam[p].sim.play.round.score, p, 0});
          continue;
        }
        live = true;
        for (int action = 0; action < kActions; ++action) {
          next.push_back(Node{beam[p].sim, 0, p, action});
          Node& child = next.back();
          Step(child.sim, action);
          child.value =
              Playing(child.sim) ? SearchValue(child.sim.play) : 1e9 + child.sim.play.round.score;
        }
      }
      if (!live) break;
      order.resize(next.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return next[a].value > next[b].value; });
      // Two ways to the same place are one state: the first is kept.
      beam.clear();
      std::vector<std::pair<int, int>>& choices = steps.emplace_back();
      for (const int n : order) {
        if (static_cast<int>(beam.size()) == options_.beam) break;
        const Node& node = next[n];
        const bool same = std::any_of(beam.begin(), beam.end(), [&](const Node& k) {
          const RoundState& a = k.sim.play.round;
          const RoundState& b = node.sim.play.round;
          return k.sim.play.cannon.y == node.sim.play.cannon.y && a.shotCount == b.shotCount &&
                 a.score == b.score && a.combo == b.combo && k.value == node.value;
        });
        if (same) continue;
        beam.push_back(node);
        choices.emplace_back(node.parent, node.action);
      }
    }
    // The best end (the beam's first), followed back to the start.
    std::vector<int> actions;
    for (int s = static_cast<int>(steps.size()) - 1, i = 0; s >= 0; --s) {
      actions.push_back(steps[s][i].second);
      i = steps[s][i].first;
    }
    std::reverse(actions.begin(), actions.end());
    for (const int action : actions) {
      for (int f = 0; f < options_.stepFrames; ++f) {
        plan_.push_back(
            Move{action >= 3 && f + 1 < options_.stepFrames, action % 3 == 1, action % 3 == 2});
      }
    }
  }

  SearchOptions options_;
  NullMedia media_;
  std::unique_ptr<Game> scratch_;
  std::int32_t start_ = 0;
  std::vector<Move> plan_;
};

}  // namespace hb::testing
