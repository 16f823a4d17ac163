// Sessions recorded as the game records them for the score server: a
// scripted player (start, fire every 12 frames, move a little, leave the
// results, start again) played headless with a given seed, recorded as a
// version 3 replay up to the end of the last round wanted.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/null_media.h"
#include "replay/replay_file.h"
#include "replay/run_loop.h"
#include "replay/session_check.h"

namespace hb::testing {

struct RecordedSession {
  std::string text;                  // the replay
  std::vector<std::int32_t> scores;  // each round's final score
  std::vector<std::int32_t> ends;    // the frame each round ended on
};

// The scripted player's inputs for `rounds` rounds, as replay lines.
inline std::string ScriptedInputs(std::uint32_t seed, int rounds) {
  constexpr int kRoundPeriod = 8200;  // from one start on the title to the next
  std::vector<std::pair<int, std::string>> events;
  for (int r = 0; r < rounds; ++r) {
    const int base = r * kRoundPeriod;
    events.push_back({base + 2, "+z"});
    events.push_back({base + 3, "-z"});
    for (int f = 400; f < 7700; f += 12) {
      events.push_back({base + f, "+z"});
      events.push_back({base + f + 1, "-z"});
    }
    events.push_back({base + 500 + 37 * r, "+up"});
    events.push_back({base + 560 + 37 * r, "-up"});
    events.push_back({base + 3000, "+down"});
    events.push_back({base + 3100, "-down"});
    events.push_back({base + 8100, "+space"});
    events.push_back({base + 8101, "-space"});
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = "hatakebuster-replay 1\nseed " + std::to_string(seed) + "\n";
  for (const auto& [frame, what] : events) text += std::to_string(frame) + " " + what + "\n";
  text += "end " + std::to_string(rounds * kRoundPeriod) + "\n";
  return text;
}

// Notes each round's end and score, and ends the run at the last round's.
class RoundEnds : public RunObserver {
 public:
  RoundEnds(RecordedSession& session, int rounds) : session_(session), rounds_(rounds) {}

  bool AfterFrame(const Simulation& sim, std::int32_t frame) override {
    if (!RoundJustEnded(watch_, sim)) return true;
    session_.scores.push_back(sim.play.round.score);
    session_.ends.push_back(frame);
    return static_cast<int>(session_.ends.size()) < rounds_;
  }

 private:
  RecordedSession& session_;
  int rounds_;
  RoundEndWatch watch_;
};

// Plays the scripted player for `rounds` rounds and records it, as the game
// does online, up to the frame that ended the last round.
inline RecordedSession RecordSession(std::uint32_t seed, int rounds) {
  RecordedSession session;
  Replay script;
  std::string error;
  if (!ParseReplay(ScriptedInputs(seed, rounds), "script", script, error)) return session;
  NullMedia media;
  auto game = std::make_unique<Game>(media);
  game->io.dataFiles = false;
  SeedRandom(game->sim.rng, seed);
  StartUp(game->sim, game->io, FullScreenAnswer::Windowed);
  ReplayRecorder recorder;
  StartRecording(recorder, seed, kRulesVersion);
  RoundEnds roundEnds(session, rounds);
  RunLoop(*game, {&script, &recorder}, roundEnds);
  session.text = ReplayText(recorder.replay);
  return session;
}

}  // namespace hb::testing
