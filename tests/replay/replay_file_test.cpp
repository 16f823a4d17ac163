// Replay files: what is accepted, what is refused and how it is reported,
// the cursor that walks a replay, and recordings that read back the same.
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "media/media.h"
#include "support/captured_text.h"

namespace hb {
namespace {

// WriteReplay into a string, which ReplayText gives as well.
std::string WrittenReplay(const Replay& replay) {
  // The text comes back even when the comparison below fails, since that is an EXPECT, so the
  // calling test still goes on to parse what was written.
  testing::CapturedText file;
  WriteReplay(file.File(), replay);
  EXPECT_EQ(file.Text(), ReplayText(replay));
  return file.Text();
}

// A version 1 replay in full: comments and blank lines may stand before the header, between lines
// and after the end, and a comment may trail an event. The events are stored first and then played
// through a cursor, so the test covers both the parsed list and the input it turns into.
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
  // 4294967295 is 2^32 - 1, the largest seed accepted; the table of refusals below holds
  // 4294967296, one more.
  EXPECT_EQ(replay.seed, 4294967295u);
  EXPECT_EQ(replay.end, 500);
  // The event at frame 900 counts among the four: it is kept although the replay ends at 500.
  ASSERT_EQ(replay.events.size(), 4u);

  // Whether a frame had events, for the frame loop, which does not compare
  // the input of a frame without them.
  ReplayCursor cursor{&replay, 0, {}};
  // The frames are asked for in rising order with gaps. A key stays as its last event left it, so
  // Down, pressed at 30, still reads 1 at frame 44, while changed speaks only of the latest call.
  EXPECT_EQ(ReplayInputAt(cursor, 29).keys[key::kDown], 0);
  EXPECT_FALSE(cursor.changed);
  // Both events of frame 30 take effect in the one call: the key goes down and pad12 sets bit 12
  // of the pad, which is 4096.
  const RawInput& at30 = ReplayInputAt(cursor, 30);
  EXPECT_TRUE(cursor.changed);
  EXPECT_EQ(at30.keys[key::kDown], 1);
  EXPECT_EQ(at30.pad, 1u << 12);
  EXPECT_EQ(ReplayInputAt(cursor, 44).keys[key::kDown], 1);
  EXPECT_FALSE(cursor.changed);
  EXPECT_EQ(ReplayInputAt(cursor, 45).keys[key::kDown], 0);
  EXPECT_TRUE(cursor.changed);
  EXPECT_EQ(ReplayInputAt(cursor, 499).keys[key::kZ], 0);
  EXPECT_FALSE(cursor.changed);
}

// Each text is refused at its first bad line, and the message starts with the name given to
// ParseReplay and that line's number. Blank lines and comments count as lines: the second case has
// three of them and is reported at r:3. A file that is empty has no line to name.
TEST(ReplayFile, RefusesMalformedFilesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Several cases sit just past a limit: versions 0 and 4 around the known 1 to 3, pad28 after the
  // last button pad27, frame 29 after an event at 30. A missing end is reported at the last line
  // there is, r:3 for a header, a seed and one event.
  const Case cases[] = {
      {"", "r: not a replay: the file is empty"},
      {"\n# nothing\n\n", "r:3: not a replay: it holds only blank lines and comments"},
      {"\xEF\xBB\xBFhatakebuster-replay 2\nseed 1\nend 1\n",
       "r:1: not a replay: it starts with a UTF-8 byte order mark (EF BB BF)"},
      {"hello 1\n", "r:1: not a replay"},
      {"hatakebuster-replay 4\n", "r:1: unknown replay version 4"},
      {"hatakebuster-replay 3\nseed 1\nend 1\n", "r:2: expected \"rules N\""},
      {"hatakebuster-replay 3\nrules 0\nseed 1\nend 1\n", "r:2: expected \"rules N\""},
      {"hatakebuster-replay 3\nrules 1\nend 1\n", "r:3: expected \"seed N\""},
      {"hatakebuster-replay 0\n", "r:1: unknown replay version 0"},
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
    // rfind from position 0 matches only at the start, so the table needs to give just the
    // beginning of each message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

// Pressing z again while it is down and releasing x, which was never down, are both accepted by
// the parser. The first call asks for frame 2 straight away, so the events of frames 1 and 2 are
// applied together.
TEST(ReplayFile, ARepeatedPressOrReleaseChangesNothing) {
  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplay("hatakebuster-replay 1\nseed 0\n1 +z\n2 +z\n3 -x\n4 -z\nend 9\n", "r",
                          replay, error));
  ReplayCursor cursor{&replay, 0, {}};
  EXPECT_EQ(ReplayInputAt(cursor, 2).keys[key::kZ], 1);
  EXPECT_EQ(ReplayInputAt(cursor, 3).keys[key::kX], 0);
  EXPECT_EQ(ReplayInputAt(cursor, 4).keys[key::kZ], 0);
}

TEST(ReplayFile, ARecordingReadsBackAsTheSameInputs) {
  // All eight frames start with every key up and no pad button; only the differences are set
  // below. Frames 0, 2, 5 and 7 stay empty, so whatever was down before them has to be recorded as
  // released.
  std::vector<RawInput> frames(8);
  frames[1].keys[key::kZ] = 1;  // a tap: down one frame
  frames[3].keys[key::kUp] = 1;
  frames[4].keys[key::kUp] = 1;
  // Bit 27 is the highest pad button a replay can name.
  frames[4].pad = bindStart | (1u << 27);
  frames[6].keys[key::kEscape] = 1;
  frames[6].keys[key::kLeftControl] = 1;
  frames[6].keys[key::kTwo] = 1;
  frames[6].keys[key::kSpace] = frames[6].keys[key::kX] = 1;
  frames[6].keys[key::kLeft] = frames[6].keys[key::kRight] = frames[6].keys[key::kDown] = 1;

  ReplayRecorder recorder;
  StartRecording(recorder, 123456);
  // Each frame is handed over in order, also the ones where nothing changed: the last one handed
  // over becomes the end of the replay.
  for (int f = 0; f < 8; ++f) RecordInput(recorder, f, frames[f]);

  const std::string text = WrittenReplay(recorder.replay);
  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplay(text, "rec", replay, error)) << error << "\n" << text;
  EXPECT_EQ(replay.seed, 123456u);
  // The end is the number of the last frame, 7, not the count of 8.
  EXPECT_EQ(replay.end, 7);
  ReplayCursor cursor{&replay, 0, {}};
  for (int f = 0; f < 8; ++f) {
    const RawInput& in = ReplayInputAt(cursor, f);
    EXPECT_EQ(in.pad, frames[f].pad) << f;
    // All 256 keys are compared, so a key written under another key's name would show up twice:
    // once missing and once down where it should be up.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(in.keys[k], frames[f].keys[k]) << f << " key " << k;
  }
}

TEST(ReplayChecks, Version2CarriesChecksThatTheCursorMeetsOnTheirFrames) {
  const std::string text =
      "hatakebuster-replay 2\n"
      "seed 7\n"
      "0 check 0123456789abcdef\n"
      "30 +down\n"
      "60 +z\n"
      "60 check FEDCBA9876543210   # upper case too\n"
      "61 -z\n"
      "120 check 0000000000000000\n"
      "end 130\n";
  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplay(text, "r", replay, error)) << error;
  // Events and checks land in separate lists, though their lines are mixed in the file.
  ASSERT_EQ(replay.events.size(), 3u);
  ASSERT_EQ(replay.checks.size(), 3u);
  EXPECT_EQ(replay.checks[0].frame, 0);
  EXPECT_EQ(replay.checks[0].hash, 0x0123456789abcdefu);
  EXPECT_EQ(replay.checks[1].frame, 60);
  EXPECT_EQ(replay.checks[1].hash, 0xfedcba9876543210u);
  EXPECT_EQ(replay.checks[2].frame, 120);
  EXPECT_EQ(replay.checks[2].hash, 0u);

  // Walking the frames as the program does: every check is met on its frame
  // and on no other, and the inputs are not disturbed by them.
  ReplayCursor cursor{&replay, 0, {}};
  std::vector<std::int32_t> met;
  // The walk includes the end frame. z is down on frame 60 alone, as it is released at 61, while
  // Down stays held from 30 to the end.
  for (std::int32_t frame = 0; frame <= replay.end; ++frame) {
    const RawInput& in = ReplayInputAt(cursor, frame);
    EXPECT_EQ(in.keys[key::kZ], frame == 60 ? 1 : 0) << frame;
    EXPECT_EQ(in.keys[key::kDown], frame >= 30 ? 1 : 0) << frame;
    const ReplayCheck* check = ReplayCheckAt(cursor, frame);
    if (check != nullptr) {
      EXPECT_EQ(check->frame, frame);
      met.push_back(frame);
    }
  }
  EXPECT_EQ(met, (std::vector<std::int32_t>{0, 60, 120}));
}

TEST(ReplayChecks, RefusesBadCheckLinesNamingTheLine) {
  struct Case {
    const char* what;
    const char* body;  // the lines after the header and seed
    const char* error;
  };
  // The prefix and sign cases are 16 characters long, so their length alone would pass: "0x" with
  // 14 digits, "+" with 15. Checks and events share one order of frames, so either kind is refused
  // after a later frame of the other. Several events may share a frame, but two checks may not.
  const Case cases[] = {
      {"a check in version 1", nullptr, "r:3: check lines need replay version 2"},
      {"a digit that is not hexadecimal", "60 check 0123456789abcdeg\n",
       "r:3: a check needs 16 hexadecimal digits"},
      {"15 digits", "60 check 0123456789abcde\n", "r:3: a check needs 16 hexadecimal digits"},
      {"17 digits", "60 check 0123456789abcdef0\n", "r:3: a check needs 16 hexadecimal digits"},
      {"a 0x prefix", "60 check 0x23456789abcdef\n", "r:3: a check needs 16 hexadecimal digits"},
      {"a sign", "60 check +123456789abcdef\n", "r:3: a check needs 16 hexadecimal digits"},
      {"a bad frame", "6x check 0123456789abcdef\n", "r:3: bad frame number \"6x\""},
      {"a check before the event above it", "60 +z\n59 check 0123456789abcdef\n",
       "r:4: frame 59 comes before"},
      {"checks out of order", "120 check 0123456789abcdef\n60 check 0123456789abcdef\n",
       "r:4: frame 60 comes before"},
      {"an event before the check above it", "60 check 0123456789abcdef\n59 +z\n",
       "r:4: frame 59 comes before"},
      {"a word too many", "60 check 0123456789abcdef x\n", "r:3: expected \"FRAME check HASH\""},
      {"no hash", "60 check\n", "r:3: expected \"FRAME check HASH\""},
      {"two checks for one frame", "60 check 0123456789abcdef\n60 check 0123456789abcdef\n",
       "r:4: a second check for frame 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        c.body == nullptr ? "hatakebuster-replay 1\nseed 1\n0 check 0123456789abcdef\nend 200\n"
                          : std::string("hatakebuster-replay 2\nseed 1\n") + c.body + "end 200\n";
    Replay replay;
    std::string error;
    EXPECT_FALSE(ParseReplay(text, "r", replay, error)) << text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

TEST(ReplayChecks, ARecordingWithChecksReadsBackTheSame) {
  // Recorded as the program records: the frame's input, then after the
  // frame its check, every 60th frame.
  ReplayRecorder recorder;
  StartRecording(recorder, 99);
  for (std::int32_t frame = 0; frame <= 130; ++frame) {
    RawInput raw;
    // z is tapped on each checked frame, which puts a press on frames 0, 60 and 120 and a release
    // on the frame after. The pad button goes down at 59 and up at 120, so frame 120 has two
    // events besides its check.
    raw.keys[key::kZ] = frame == 0 || frame == 60 || frame == 120 ? 1 : 0;
    raw.pad = frame >= 59 && frame < 120 ? bindStart : 0;
    RecordInput(recorder, frame, raw);
    if (frame % kReplayCheckPeriod == 0) {
      // The product wraps around in 64 bits, and frame + 1 keeps frame 0 from giving a hash of
      // zero. Each check thus has its own value, and a swapped or lost one is noticed below.
      RecordCheck(recorder, frame, 0x9e3779b97f4a7c15u * static_cast<std::uint64_t>(frame + 1));
    }
  }
  const std::string text = WrittenReplay(recorder.replay);
  EXPECT_EQ(text.rfind("hatakebuster-replay 2\nseed 99\n", 0), 0u) << text;

  Replay replay;
  std::string error;
  ASSERT_TRUE(ParseReplay(text, "rec", replay, error)) << error << "\n" << text;
  EXPECT_EQ(replay.seed, 99u);
  EXPECT_EQ(replay.end, 130);
  // The sizes are asserted before the loop, which indexes both lists with the same i.
  ASSERT_EQ(replay.events.size(), recorder.replay.events.size());
  for (std::size_t i = 0; i < replay.events.size(); ++i) {
    EXPECT_EQ(replay.events[i].frame, recorder.replay.events[i].frame) << i;
    EXPECT_EQ(replay.events[i].input, recorder.replay.events[i].input) << i;
    EXPECT_EQ(replay.events[i].down, recorder.replay.events[i].down) << i;
  }
  ASSERT_EQ(replay.checks.size(), 3u);
  for (std::size_t i = 0; i < replay.checks.size(); ++i) {
    EXPECT_EQ(replay.checks[i].frame, recorder.replay.checks[i].frame) << i;
    EXPECT_EQ(replay.checks[i].hash, recorder.replay.checks[i].hash) << i;
  }

  // A frame's check follows that frame's events and comes before the next
  // frame's: it is the state after the frame.
  auto at = [&text](const std::string& line) {
    // The newlines on both sides make this match a whole line; without the first one, "0 +z" would
    // also be found inside "60 +z".
    const std::size_t pos = text.find("\n" + line + "\n");
    EXPECT_NE(pos, std::string::npos) << "no line \"" << line << "\" in\n" << text;
    return pos;
  };
  // The checks are looked up without their hashes. A missing check line gives npos, the largest
  // position, which passes here but fails on the next line, where it stands on the left; the pairs
  // for 60 and 120 work alike.
  EXPECT_LT(at("0 +z"), text.find("\n0 check "));
  EXPECT_LT(text.find("\n0 check "), at("1 -z"));
  EXPECT_LT(at("60 +z"), text.find("\n60 check "));
  EXPECT_LT(text.find("\n60 check "), at("61 -z"));
  // The two events of frame 120 are each compared with the check but not with each other, so their
  // order within the frame is left open.
  EXPECT_LT(at("120 -pad12"), text.find("\n120 check "));
  EXPECT_LT(at("120 +z"), text.find("\n120 check "));
  EXPECT_LT(text.find("\n120 check "), at("121 -z"));
}

}  // namespace
}  // namespace hb
