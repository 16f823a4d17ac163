// Replay files and the command line: what is accepted, what is refused and
// how it is reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/replay_file.h"
#include "media/media.h"

namespace hb {
namespace {

// The cursor is asked for frames in rising order, 29, 30, 44, 45, because it applies events as it
// goes. An event holds from its own frame on: Down is up at 29, down from 30 through 44 and up
// again at 45.
TEST(ReplayFile, ParsesEventsCommentsAndTheEnd) {
  const std::string text =
      "# a recorded run\n"
      "hatakebuster-replay 1\n"
      "\n"
      "seed 4294967295\n"
      "30 +down      # from loop frame 30 on, Down is down\n"
      "30 +pad12\n"
      "45 -down\n"
      "900 +z\n"  // after the end: allowed, never seen
      "end 500\n"
      "# trailing comment\n";
  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplay(text, "run.txt", replay, error)) << error;
  // 4294967295 is the largest 32-bit value and so the highest seed taken; the refusal table below
  // has the next number turned down.
  EXPECT_EQ(replay.seed, 4294967295u);
  EXPECT_EQ(replay.end, 500);
  // Both events of frame 30 count separately, and the one at 900 is kept although it lies past the
  // end at 500. Comment and blank lines add nothing.
  ASSERT_EQ(replay.events.size(), 4u);

  ReplayCursor cursor{&replay, 0, {}};
  EXPECT_EQ(ReplayInputAt(cursor, 29).keys[key::kDown], 0);
  const RawInput& at30 = ReplayInputAt(cursor, 30);
  EXPECT_EQ(at30.keys[key::kDown], 1);
  // Pad buttons are numbered from 0, so pad12 sets bit 12 of the mask. Down and pad12 share a
  // frame and both must be in force at 30.
  EXPECT_EQ(at30.pad, 1u << 12);
  EXPECT_EQ(ReplayInputAt(cursor, 44).keys[key::kDown], 1);
  EXPECT_EQ(ReplayInputAt(cursor, 45).keys[key::kDown], 0);
}

TEST(ReplayFile, RefusesMalformedFilesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The "r" is the name handed to the parser, and the number after it is the line at fault,
  // counted from 1; an empty text gives 0. A missing end is reported at the last line read. An
  // event after the end line is refused for its place in the file, while one written before that
  // line may carry a later frame.
  const Case cases[] = {
      {"", "r:0: empty file: not a replay"},
      {"hello 1\n", "r:1: not a replay"},
      {"hatakebuster-replay 2\n", "r:1: unknown replay version 2"},
      {"hatakebuster-replay 1\n30 +z\n", "r:2: expected \"seed N\""},
      {"hatakebuster-replay 1\nseed 4294967296\nend 1\n", "r:2: the seed must be"},
      {"hatakebuster-replay 1\nseed -1\nend 1\n", "r:2: the seed must be"},
      {"hatakebuster-replay 1\nseed 1\n30 +q\nend 40\n", "r:3: unknown key \"q\""},
      {"hatakebuster-replay 1\nseed 1\n30 z\nend 40\n", "r:3: expected + or -"},
      {"hatakebuster-replay 1\nseed 1\n3x +z\nend 40\n", "r:3: bad frame number"},
      {"hatakebuster-replay 1\nseed 1\n30 +pad28\nend 40\n", "r:3: unknown key \"pad28\""},
      {"hatakebuster-replay 1\nseed 1\n30 +z\n29 -z\nend 40\n", "r:4: frame 29 comes before"},
      {"hatakebuster-replay 1\nseed 1\n30 +z\n", "r:3: missing \"end N\" line"},
      {"hatakebuster-replay 1\nseed 1\nend\n", "r:3: expected \"end N\""},
      {"hatakebuster-replay 1\nseed 1\nend 5\n6 +z\n", "r:4: nothing may follow"},
      {"hatakebuster-replay 1\nseed 1\n1 +z extra\nend 5\n", "r:3: expected \"FRAME +key\""},
  };
  for (const Case& c : cases) {
    Replay replay;
    std::string error;
    EXPECT_FALSE(ParseReplay(c.text, "r", replay, error)) << c.text;
    // A search backwards from position 0 can match only at the very start, so each table entry
    // need give just the beginning of its message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

TEST(ReplayFile, ARepeatedPressOrReleaseChangesNothing) {
  Replay replay;
  std::string error;
  // Frame 2 presses a key already down and frame 3 releases one that was never pressed. The single
  // release at 4 must still lift Z, so presses are not counted.
  ASSERT_TRUE(ParseReplay("hatakebuster-replay 1\nseed 0\n1 +z\n2 +z\n3 -x\n4 -z\nend 9\n", "r",
                          replay, error));
  ReplayCursor cursor{&replay, 0, {}};
  EXPECT_EQ(ReplayInputAt(cursor, 2).keys[key::kZ], 1);
  EXPECT_EQ(ReplayInputAt(cursor, 3).keys[key::kX], 0);
  EXPECT_EQ(ReplayInputAt(cursor, 4).keys[key::kZ], 0);
}

TEST(ReplayFile, ARecordingReadsBackAsTheSameInputs) {
  // Frames 0, 2, 5 and 7 stay blank so that what was held before them has to be recorded as
  // released. Up is held over 3 and 4, which tests a key that does not change between two frames.
  std::vector<RawInput> frames(8);
  frames[1].keys[key::kZ] = 1;  // a tap: down one frame
  frames[3].keys[key::kUp] = 1;
  frames[4].keys[key::kUp] = 1;
  // Bit 27 is the highest button the format can name, as pad28 is refused above.
  frames[4].pad = bindStart | (1u << 27);
  frames[6].keys[key::kEscape] = 1;
  frames[6].keys[key::kLeftControl] = 1;
  frames[6].keys[key::kTwo] = 1;
  frames[6].keys[key::kSpace] = frames[6].keys[key::kX] = 1;
  frames[6].keys[key::kLeft] = frames[6].keys[key::kRight] = frames[6].keys[key::kDown] = 1;

  ReplayRecorder recorder;
  StartRecording(recorder, 123456);
  for (int f = 0; f < 8; ++f) RecordInput(recorder, f, frames[f]);

  // The recording is written to memory instead of disk. Closing the stream flushes the text into
  // the buffer, so that must come before parsing; the zeroed buffer keeps the text terminated as
  // long as it is shorter than 4096 bytes.
  char buffer[4096] = {};
  std::FILE* file = fmemopen(buffer, sizeof buffer, "w");
  WriteReplay(file, recorder.replay);
  std::fclose(file);

  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplay(buffer, "rec", replay, error)) << error << "\n" << buffer;
  EXPECT_EQ(replay.seed, 123456u);
  // The end is the last recorded frame, 7, not the count of 8.
  EXPECT_EQ(replay.end, 7);
  ReplayCursor cursor{&replay, 0, {}};
  for (int f = 0; f < 8; ++f) {
    const RawInput& in = ReplayInputAt(cursor, f);
    EXPECT_EQ(in.pad, frames[f].pad) << f;
    // All 256 keys are compared, so a key wrongly pressed or left held is caught as well as a lost
    // one.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(in.keys[k], frames[f].keys[k]) << f << " key " << k;
  }
}

TEST(CommandLine, AcceptsEveryOption) {
  // The count of 14 passed below includes the program name and must be kept in step with this
  // list.
  const char* argv[] = {"hatakebuster", "--windowed", "--record",     "out.txt",  "--seed",
                        "42",           "--headless", "--stats",      "--trace",  "t.txt",
                        "--screenshot", "10:a.png",   "--screenshot", "0:b:c.png"};
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(14, argv, line, error)) << error;
  EXPECT_EQ(line.answer, FullScreenAnswer::Windowed);
  EXPECT_EQ(line.recordPath, "out.txt");
  EXPECT_TRUE(line.hasSeed);
  EXPECT_EQ(line.seed, 42u);
  EXPECT_TRUE(line.headless);
  EXPECT_TRUE(line.stats);
  EXPECT_EQ(line.tracePath, "t.txt");
  ASSERT_EQ(line.screenshots.size(), 2u);
  EXPECT_EQ(line.screenshots[0].frame, 10);
  // Only the first colon parts the frame from the file, so "0:b:c.png" is frame 0 and the path
  // "b:c.png". Repeated options add up in the order given.
  EXPECT_EQ(line.screenshots[1].path, "b:c.png");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // The seed one past the 32-bit range fails with the same message as a word. A screenshot fails
  // without a colon, with a negative frame or with no file name. The last two rows hold options
  // that are valid alone but clash together; a replay brings its own seed.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--record"}, "--record needs a value"},
      {{"--seed", "x"}, "--seed needs a whole number"},
      {{"--seed", "4294967296"}, "--seed needs a whole number"},
      {{"--screenshot", "10"}, "--screenshot needs FRAME:FILE"},
      {{"--screenshot", "-1:a.png"}, "--screenshot needs FRAME:FILE"},
      {{"--screenshot", "5:"}, "--screenshot needs FRAME:FILE"},
      {{"--windowed", "--fullscreen"}, "give only one of"},
      {{"--replay", "r", "--seed", "1"}, "--seed cannot be used with --replay"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"hatakebuster"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

}  // namespace
}  // namespace hb
