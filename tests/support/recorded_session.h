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

#include "frame/frame_loop.h"
#include "frame/game.h"
#include "game/state_hash.h"
#include "media/null_media.h"
#include "replay/replay_file.h"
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
  ReplayCursor cursor{&script, 0, {}};
  RoundEndWatch watch;
  for (std::int32_t frame = 0; frame <= script.end; ++frame) {
    game->sim.frame = frame;
    const RawInput& raw = ReplayInputAt(cursor, frame);
    RecordInput(recorder, frame, raw);
    if (RunFrame(game->sim, game->io, raw, FramePicture::Skip) == FrameEnd::Quit) break;
    if (frame % kReplayCheckPeriod == 0) RecordCheck(recorder, frame, HashSimulation(game->sim));
    if (RoundJustEnded(watch, game->sim)) {
      session.scores.push_back(game->sim.play.round.score);
      session.ends.push_back(frame);
      if (static_cast<int>(session.ends.size()) == rounds) break;
    }
  }
  session.text = ReplayText(recorder.replay);
  return session;
}

}  // namespace hb::testing
