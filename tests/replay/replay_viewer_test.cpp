// The replay viewer: wherever it is sought to and however it is stepped,
// every frame's state is the one a plain replay reaches there, the replay's
// checks still stop it where the state differs, and the run's trace is the
// plain replay's.
#include "replay/replay_viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/state_hash.h"
#include "media/null_media.h"
#include "replay/run_loop.h"
#include "round/idle_slots.h"
#include "support/recorded_session.h"

namespace hb {
namespace {

// The state's checksum with the idle slots caught up, the viewer's own
// state left as it stands.
std::uint64_t SettledHash(const Simulation& sim) {
  auto copy = std::make_unique<Simulation>(sim);
  SettleRound(copy->play);
  return HashSimulation(*copy);
}

// The media as far as the music goes: the sounds looping (the music), each
// since the loop frame `now` said when it was played, and the plays from a
// moment in.
class MusicHeard : public NullMedia {
 public:
  std::int32_t now = -1;
  std::map<int, std::int32_t> looping;
  std::map<int, int> playedFrom;  // handle -> milliseconds in
  void PlaySound(int sound, PlayMode mode) override {
    if (mode == PlayMode::Loop) looping[sound] = now;
  }
  void PlaySoundFrom(int sound, PlayMode mode, int milliseconds) override {
    if (mode == PlayMode::Loop) playedFrom[sound] = milliseconds;
  }
  void StopSound(int sound) override { looping.erase(sound); }
};

struct Fresh {
  MusicHeard media;
  std::unique_ptr<Game> game = std::make_unique<Game>(media);
  explicit Fresh(const Replay& replay, std::FILE* trace = nullptr) {
    game->io.dataFiles = false;
    game->io.trace.file = trace;
    SeedRandom(game->sim.rng, replay.seed);
    StartUp(game->sim, game->io, FullScreenAnswer::Windowed);
  }
};

// Every frame's settled checksum, played straight through by the run loop.
class Hashes : public RunObserver {
 public:
  std::vector<std::uint64_t> hashes;
  bool AfterFrame(const Simulation& sim, std::int32_t) override {
    hashes.push_back(SettledHash(sim));
    return true;
  }
};

std::vector<std::uint64_t> PlainHashes(const Replay& replay) {
  Fresh fresh(replay);
  Hashes hashes;
  const RunResult run = RunLoop(*fresh.game, {&replay, nullptr}, hashes);
  EXPECT_EQ(run.end, RunEnd::ReplayEnd);
  return hashes.hashes;
}

Replay Parsed(const std::string& text) {
  Replay replay;
  std::string error;
  EXPECT_TRUE(ParseReplay(text, "test", replay, error)) << error;
  return replay;
}

std::string DemoText() {
  std::ifstream file(HB_SOURCE_DIR "/dist/demo.replay");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The replays sought in: the demo and a recorded session of two rounds.
std::vector<std::pair<const char*, std::string>> Replays() {
  return {{"demo", DemoText()}, {"session", testing::RecordSession(77, 2).text}};
}

TEST(ReplayViewer, SeekThenPlayReachesThePlainReplaysStates) {
  for (const auto& [name, text] : Replays()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(text.empty());
    const Replay replay = Parsed(text);
    const std::vector<std::uint64_t> plain = PlainHashes(replay);
    ASSERT_EQ(plain.size(), static_cast<std::size_t>(replay.end) + 1);
    Fresh fresh(replay);
    ReplayViewer viewer(*fresh.game, replay);
    const std::int32_t end = replay.end;
    const std::int32_t period = KeepPeriod(end);
    // Pairs at the edges of the kept states and of the replay, then at
    // random, forwards and backwards, far and near.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs = {
        {0, 0},     {-1, 5},        {period - 1, period},    {period, period + 1},
        {end, end}, {end - 1, end}, {end / 2, end / 2 + 3},  {3, 2 * period + 7},
        {0, end},   {end - 3, end}, {period + 1, period + 1}};
    std::mt19937 random(5);
    for (int i = 0; i < 120; ++i) {
      const std::int32_t f = static_cast<std::int32_t>(random() % (end + 1));
      const std::int32_t g = std::min(end, f + static_cast<std::int32_t>(random() % 400));
      pairs.push_back({f, g});
    }
    for (const auto& [f, g] : pairs) {
      SCOPED_TRACE("seek to " + std::to_string(f) + ", play to " + std::to_string(g));
      viewer.SeekTo(f);
      ASSERT_EQ(viewer.Frame(), f);
      if (f >= 0) {
        ASSERT_EQ(SettledHash(viewer.State()), plain[static_cast<std::size_t>(f)]);
      }
      while (viewer.Frame() < g) ASSERT_TRUE(viewer.Step(FramePicture::Skip, false));
      ASSERT_EQ(SettledHash(viewer.State()), plain[static_cast<std::size_t>(g)]);
      // A step back and the frame again.
      if (g > 0) {
        viewer.SeekTo(g - 1);
        ASSERT_EQ(SettledHash(viewer.State()), plain[static_cast<std::size_t>(g - 1)]);
        ASSERT_TRUE(viewer.Step(FramePicture::Skip, false));
        ASSERT_EQ(SettledHash(viewer.State()), plain[static_cast<std::size_t>(g)]);
      }
    }
    viewer.SeekTo(end);
    EXPECT_EQ(viewer.End(), ViewerEnd::Replay);
    EXPECT_FALSE(viewer.Step(FramePicture::Skip, false));
  }
}

TEST(ReplayViewer, RepaintChangesNoState) {
  const Replay replay = Parsed(DemoText());
  Fresh fresh(replay);
  ReplayViewer viewer(*fresh.game, replay);
  for (const std::int32_t frame : {10, 400, 2000, 179, 180}) {
    viewer.SeekTo(frame);
    const std::uint64_t before = SettledHash(viewer.State());
    viewer.Repaint();
    viewer.Repaint();
    EXPECT_EQ(SettledHash(viewer.State()), before) << frame;
  }
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// Sought back and forth, over frames played and frames not yet played, and
// then played to the end, the viewer's trace is the plain replay's.
TEST(ReplayViewer, TraceIsThePlainReplaysWhateverTheSeeks) {
  const Replay replay = Parsed(testing::RecordSession(91, 1).text);
  std::FILE* plainTrace = std::tmpfile();
  std::FILE* viewerTrace = std::tmpfile();
  ASSERT_NE(plainTrace, nullptr);
  ASSERT_NE(viewerTrace, nullptr);
  {
    Fresh fresh(replay, plainTrace);
    Hashes hashes;
    RunLoop(*fresh.game, {&replay, nullptr}, hashes);
  }
  {
    Fresh fresh(replay, viewerTrace);
    ReplayViewer viewer(*fresh.game, replay);
    for (const std::int32_t frame : {500, 20, 3000, 2999, 0, 7000, 100, 6900}) {
      viewer.SeekTo(frame);
      for (int i = 0; i < 30; ++i) viewer.Step(FramePicture::Skip, i % 2 == 0);
      viewer.Repaint();
    }
    while (viewer.Step(FramePicture::Skip, true)) {
    }
    EXPECT_EQ(viewer.Frame(), replay.end);
  }
  const std::string plain = ReadAll(plainTrace);
  EXPECT_GT(plain.size(), 100u);
  EXPECT_EQ(ReadAll(viewerTrace), plain);
  std::fclose(plainTrace);
  std::fclose(viewerTrace);
}

// A check that differs stops the viewer at its frame, however it gets
// there: played, or sought past.
TEST(ReplayViewer, StopsAtACheckThatDiffers) {
  Replay replay = Parsed(DemoText());
  ASSERT_GT(replay.checks.size(), 40u);
  ReplayCheck& check = replay.checks[40];
  check.hash ^= 1;
  for (const bool seek : {false, true}) {
    SCOPED_TRACE(seek ? "sought" : "played");
    Fresh fresh(replay);
    ReplayViewer viewer(*fresh.game, replay);
    if (seek) {
      viewer.SeekTo(replay.end);
    } else {
      while (viewer.Step(FramePicture::Skip, false)) {
      }
    }
    EXPECT_EQ(viewer.Frame(), check.frame);
    EXPECT_EQ(viewer.LastFrame(), check.frame);
    EXPECT_EQ(viewer.End(), ViewerEnd::Desync);
    viewer.SeekTo(10);
    EXPECT_EQ(viewer.End(), ViewerEnd::None);
  }
}

// Sought anywhere, back or forth, the viewer plays again the music a plain
// replay heard with its sounds is playing there, each from where it has
// come to by then (a frame is 1000/60 ms).
TEST(ReplayViewer, MusicAfterASeekIsThePlainReplaysMusicThere) {
  for (const auto& [name, text] : Replays()) {
    SCOPED_TRACE(name);
    const Replay replay = Parsed(text);
    std::vector<std::map<int, int>> heard;  // after each frame: handle -> ms in
    {
      Fresh straight(replay);
      ReplayViewer viewer(*straight.game, replay);
      for (;;) {
        straight.media.now = viewer.Frame() + 1;
        if (!viewer.Step(FramePicture::Skip, true)) break;
        std::map<int, int> music;
        for (const auto& [handle, since] : straight.media.looping) {
          music[handle] = (viewer.Frame() - since) * 1000 / 60;
        }
        heard.push_back(music);
      }
    }
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(replay.end) + 1);
    // Where the music changes, and around it: the title's, the round's,
    // none between them.
    std::vector<std::int32_t> frames = {0, 1, 179, 180, 181, replay.end};
    std::set<std::map<int, int>::size_type> kinds;
    for (std::int32_t f = 1; f <= replay.end; ++f) {
      const auto key = [](const std::map<int, int>& m) {
        std::set<int> handles;
        for (const auto& entry : m) handles.insert(entry.first);
        return handles;
      };
      if (key(heard[f]) != key(heard[f - 1])) {
        for (const std::int32_t d : {-1, 0, 1, 61}) frames.push_back(std::min(f + d, replay.end));
      }
      kinds.insert(heard[f].size());
    }
    EXPECT_EQ(kinds, (std::set<std::map<int, int>::size_type>{0, 1})) << "music and silence";
    std::mt19937 random(7);
    for (int i = 0; i < 30; ++i)
      frames.push_back(static_cast<std::int32_t>(random() % (replay.end + 1)));
    EXPECT_GE(frames.size(), 20u);
    Fresh fresh(replay);
    ReplayViewer viewer(*fresh.game, replay);
    for (const std::int32_t frame : frames) {
      viewer.SeekTo(frame);
      viewer.Repaint();
      fresh.media.playedFrom.clear();
      viewer.PlayMusic();
      EXPECT_EQ(fresh.media.playedFrom, heard[frame]) << "frame " << frame;
    }
  }
}

TEST(ReplayViewer, KeepsAtMostItsNumberOfStates) {
  for (const std::int32_t end : {0, 179, 180, 368460, 368641, INT32_MAX - 1}) {
    const std::int32_t period = KeepPeriod(end);
    EXPECT_GE(period, kViewerKeepPeriod);
    EXPECT_LE(end / period + 1, kViewerMostKept) << end;
  }
  EXPECT_EQ(KeepPeriod(8400), kViewerKeepPeriod);
}

}  // namespace
}  // namespace hb
