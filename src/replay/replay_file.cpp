/*
 * Turns a replay's text into a Replay, feeds its events and checks back frame by frame, and
 * records a running session in the same form to be written out again. Parser, cursor, recorder and
 * writer share one numbering of inputs: the place in the key table, then kReplayKeyCount plus the
 * bit of a pad button. Parsing leaves events and checks in frame order, and the cursor functions
 * rely on that, since they only move forward. A recording begins with StartRecording and then
 * needs frames that never go down, or its text could not be parsed again.
 */
#include "replay/replay_file.h"

#include <algorithm>
#include <string_view>

#include "media/media.h"
#include "system/message_words.h"
#include "system/whole_number.h"

namespace hb {
namespace {

struct KeyName {
  const char* name;
  int code;
};

// The order is part of the data: an event holds the place of its key here ("up" is 6), so code
// that keeps input numbers depends on it. The names are what replay files contain, so a changed
// name makes older files fail to parse.
constexpr KeyName kKeys[kReplayKeyCount] = {
    {"esc", key::kEscape}, {"ctrl", key::kLeftControl}, {"2", key::kTwo}, {"z", key::kZ},
    {"x", key::kX},        {"space", key::kSpace},      {"up", key::kUp}, {"down", key::kDown},
    {"left", key::kLeft},  {"right", key::kRight},
};

int InputByName(std::string_view name) {
  for (int i = 0; i < kReplayKeyCount; ++i) {
    if (name == kKeys[i].name) return i;
  }
  std::uint64_t bit = 0;
  // With the ten names above, "pad3" becomes 10 + 3 = 13. The size test lets "pad0" through while
  // refusing a leading zero, so each pad bit has one spelling.
  if (name.compare(0, 3, "pad") == 0 && !(name.size() > 4 && name[3] == '0') &&  // no "pad05"
      ParseWholeNumber(name.substr(3), kPadBitCount - 1, bit)) {
    return kReplayKeyCount + static_cast<int>(bit);
  }
  return -1;
}

// The input must already be in range, as InputByName and the recorder's loop give it: neither the
// table lookup nor the shift is guarded.
void SetInput(RawInput& raw, int input, bool down) {
  if (input < kReplayKeyCount) {
    raw.keys[kKeys[input].code] = down ? 1 : 0;
  } else {
    const std::uint32_t bit = 1u << (input - kReplayKeyCount);
    raw.pad = down ? (raw.pad | bit) : (raw.pad & ~bit);
  }
}

bool GetInput(const RawInput& raw, int input) {
  if (input < kReplayKeyCount) return raw.keys[kKeys[input].code] != 0;
  return ((raw.pad >> (input - kReplayKeyCount)) & 1u) != 0;
}

// The words of a line (split at spaces, tabs and carriage returns): the
// first kMostWords of them, and how many there are. A replay's lines are
// read where they lie in the text, without copying them.
struct LineWords {
  // No valid line has more than three words. The count still goes on past three, so the parser's
  // size tests refuse a longer line; only the stored words may be indexed. The views point into
  // the parsed text and must not outlive it.
  static constexpr int kMostWords = 3;
  std::string_view word[kMostWords];
  int count = 0;
  bool empty() const { return count == 0; }
  int size() const { return count; }
  std::string_view operator[](int i) const { return word[i]; }
};

LineWords SplitWords(std::string_view line) {
  LineWords words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // Blanks at the end of a line leave start at the line's end, which must not count as a word.
    if (i > start) {
      if (words.count < LineWords::kMostWords)
        words.word[words.count] = line.substr(start, i - start);
      ++words.count;
    }
  }
  return words;
}

// Exactly 16 hexadecimal digits.
bool ParseHash(std::string_view word, std::uint64_t& hash) {
  // Sixteen digits of 4 bits fill the 64 exactly, so the shifts below lose nothing.
  if (word.size() != 16) return false;
  hash = 0;
  for (const char c : word) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    hash = (hash << 4) | static_cast<std::uint64_t>(digit);
  }
  return true;
}

}  // namespace

bool ParseReplay(const std::string& text, const std::string& name, Replay& replay,
                 std::string& error) {
  // Cleared first, so nothing of an earlier replay remains. After a failure it holds whatever was
  // read up to the bad line, so only a true result makes it usable.
  replay = Replay{};
  enum Stage { Header, Rules, Seed, Events, Done } stage = Header;
  int lineNumber = 0;
  int version = 1;
  std::int32_t lastFrame = 0;
  std::size_t pos = 0;
  const std::string shownName = ShownWord(name);
  auto fail = [&](const std::string& what) {
    error = shownName + ":" + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    // A last line without a newline is read too: pos then becomes size + 1 and ends the loop.
    if (eol == std::string::npos) eol = text.size();
    std::string_view line = std::string_view(text).substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNumber;
    // Cut before the words are split, so a comment may follow any line's content. Lines left blank
    // are skipped but still counted, which keeps the line numbers in errors right.
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    const LineWords words = SplitWords(line);
    if (words.empty()) continue;

    std::uint64_t number = 0;
    switch (stage) {
      case Header:
        // Tested before the words, because the mark would stick to the first one and give a
        // misleading error.
        if (line.starts_with("\xEF\xBB\xBF")) {
          return fail(
              "not a replay: it starts with a UTF-8 byte order mark (EF BB BF); save it "
              "without one");
        }
        if (words.size() != 2 || words[0] != "hatakebuster-replay") {
          return fail("not a replay: the first line must be \"hatakebuster-replay 2\" (or 1 or 3)");
        }
        if (words[1] != "1" && words[1] != "2" && words[1] != "3") {
          return fail("unknown replay version " + ShownWord(words[1]));
        }
        // The test above leaves a single digit from 1 to 3. Only version 3 has a rules line; the
        // others keep the rules of a fresh Replay.
        version = words[1][0] - '0';
        stage = version == 3 ? Rules : Seed;
        break;
      case Rules:
        if (words.size() != 2 || words[0] != "rules" ||
            !ParseWholeNumber(words[1], INT32_MAX, number) || number == 0) {
          return fail("expected \"rules N\" with a rules version from 1");
        }
        replay.rules = static_cast<std::int32_t>(number);
        stage = Seed;
        break;
      case Seed:
        if (words.size() != 2 || words[0] != "seed") return fail("expected \"seed N\"");
        if (!ParseWholeNumber(words[1], 4294967295u, number)) {
          return fail("the seed must be a whole number from 0 to 4294967295");
        }
        replay.seed = static_cast<std::uint32_t>(number);
        stage = Events;
        break;
      case Events: {
        if (words[0] == "end") {
          if (words.size() != 2 || !ParseWholeNumber(words[1], INT32_MAX - 1, number)) {
            return fail("expected \"end N\" with a frame number");
          }
          replay.end = static_cast<std::int32_t>(number);
          stage = Done;
          break;
        }
        const bool check = words.size() >= 2 && words[1] == "check";
        if (check && words.size() != 3) return fail("expected \"FRAME check HASH\"");
        if (check && version == 1) return fail("check lines need replay version 2");
        if (words.size() != 2 && !check) {
          return fail("expected \"FRAME +key\", \"FRAME -key\" or \"FRAME check HASH\"");
        }
        if (!ParseWholeNumber(words[0], INT32_MAX - 1, number)) {
          return fail("bad frame number " + QuotedWord(words[0]));
        }
        const auto frame = static_cast<std::int32_t>(number);
        // Equal frames are allowed, as several inputs can change at once. Events and checks share
        // lastFrame, so both lists come out in order.
        if (frame < lastFrame) {
          return fail("frame " + std::string(words[0]) +
                      " comes before the frame of the line above");
        }
        lastFrame = frame;
        if (check) {
          std::uint64_t hash = 0;
          if (!ParseHash(words[2], hash)) return fail("a check needs 16 hexadecimal digits");
          // Looking at the last check is enough, since frames never go down.
          if (!replay.checks.empty() && replay.checks.back().frame == frame) {
            return fail("a second check for frame " + std::string(words[0]));
          }
          replay.checks.push_back({frame, hash});
          break;
        }
        // A word has at least one character, so this index is valid; a lone "+" leaves an empty
        // name, which is refused as unknown.
        const char sign = words[1][0];
        if (sign != '+' && sign != '-') return fail("expected + or - before the key name");
        const int input = InputByName(words[1].substr(1));
        if (input < 0) return fail("unknown key " + QuotedWord(words[1].substr(1)));
        replay.events.push_back({frame, input, sign == '+'});
        break;
      }
      case Done:
        return fail("nothing may follow the \"end\" line");
    }
  }
  // The loop never ran, so there is no line number to give.
  if (text.empty()) {
    error = shownName + ": not a replay: the file is empty";
    return false;
  }
  if (stage == Header) return fail("not a replay: it holds only blank lines and comments");
  if (stage != Done) return fail("missing \"end N\" line");
  return true;
}

// Applies every event up to and including this frame, so skipped frames are caught up: with "5 +z"
// and "7 -z", asking for 5 and then 8 gives z down, then up. Asking for an earlier frame does not
// undo anything. The result refers to the cursor's own state, which the next call may change.
const RawInput& ReplayEventsAt(ReplayCursor& cursor, std::int32_t frame) {
  const std::vector<ReplayEvent>& events = cursor.replay->events;
  cursor.changed = cursor.next < events.size() && events[cursor.next].frame <= frame;
  while (cursor.next < events.size() && events[cursor.next].frame <= frame) {
    const ReplayEvent& e = events[cursor.next++];
    SetInput(cursor.state, e.input, e.down);
  }
  return cursor.state;
}

// Passes over checks of earlier frames and hands out each check at most once: a second call for
// the same frame returns null. The pointer is into the replay's list.
const ReplayCheck* ReplayCheckFrom(ReplayCursor& cursor, std::int32_t frame) {
  const std::vector<ReplayCheck>& checks = cursor.replay->checks;
  while (cursor.nextCheck < checks.size() && checks[cursor.nextCheck].frame < frame) {
    ++cursor.nextCheck;
  }
  if (cursor.nextCheck < checks.size() && checks[cursor.nextCheck].frame == frame) {
    return &checks[cursor.nextCheck++];
  }
  return nullptr;
}

void StartRecording(ReplayRecorder& recorder, std::uint32_t seed, std::int32_t rules) {
  recorder.replay = Replay{};
  recorder.replay.rules = rules;
  recorder.replay.seed = seed;
  // Room for a long session of play (the checks last four and a half hours),
  // so that recording does not allocate while the game runs.
  recorder.replay.events.reserve(1 << 16);
  recorder.replay.checks.reserve(1 << 14);
  // The first RecordInput compares with this fresh state, so inputs already down then are recorded
  // as presses.
  recorder.last = RawInput{};
}

// Stores only changes, and only of inputs that have a number here; other keys in raw are ignored.
// The end moves on with every call, so quiet frames still count towards the length.
void RecordInput(ReplayRecorder& recorder, std::int32_t frame, const RawInput& raw) {
  for (int input = 0; input < kReplayInputCount; ++input) {
    const bool down = GetInput(raw, input);
    if (down != GetInput(recorder.last, input)) {
      recorder.replay.events.push_back({frame, input, down});
      SetInput(recorder.last, input, down);
    }
  }
  recorder.replay.end = frame;
}

// At most one check a frame, as ParseReplay refuses a second.
void RecordCheck(ReplayRecorder& recorder, std::int32_t frame, std::uint64_t hash) {
  recorder.replay.checks.push_back({frame, hash});
}

namespace {

// Hands the replay's text to put, a line at a time.
template <typename Put>
void FormatReplay(const Replay& replay, Put put) {
  char line[64];
  auto print = [&](const char* format, auto... values) {
    // Every line fits (the longest, a check, is 35 bytes); a cut one would
    // still be written only as far as the buffer holds it.
    const int n = std::snprintf(line, sizeof line, format, values...);
    // snprintf returns the length it wanted, not what fitted, hence the limit.
    if (n > 0) put(line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
  };
  // ParseReplay refuses "rules 0", so a replay with 0 is written as version 2, without the line.
  if (replay.rules != 0) {
    print("hatakebuster-replay 3\nrules %d\n", static_cast<int>(replay.rules));
  } else {
    constexpr char kVersion2[] = "hatakebuster-replay 2\n";
    put(kVersion2, sizeof kVersion2 - 1);
  }
  print("seed %u\n", static_cast<unsigned>(replay.seed));
  // Kept across the calls below, which merge the two lists: with a check on 5 and events on 5 and
  // 7, the check is written just before the event on 7.
  std::size_t check = 0;
  auto writeChecksUpTo = [&](std::int32_t frame) {
    for (; check < replay.checks.size() && replay.checks[check].frame <= frame; ++check) {
      // Padded with zeros to the 16 digits ParseHash demands.
      print("%d check %016llx\n", static_cast<int>(replay.checks[check].frame),
            static_cast<unsigned long long>(replay.checks[check].hash));
    }
  };
  for (const ReplayEvent& e : replay.events) {
    // A frame's check comes after its inputs.
    writeChecksUpTo(e.frame - 1);
    const char sign = e.down ? '+' : '-';
    if (e.input < kReplayKeyCount) {
      print("%d %c%s\n", static_cast<int>(e.frame), sign, kKeys[e.input].name);
    } else {
      print("%d %cpad%d\n", static_cast<int>(e.frame), sign, e.input - kReplayKeyCount);
    }
  }
  // The checks on or after the last event's frame are still waiting, and must come before "end",
  // which nothing may follow.
  writeChecksUpTo(INT32_MAX);
  print("end %d\n", static_cast<int>(replay.end));
}

}  // namespace

void WriteReplay(std::FILE* file, const Replay& replay) {
  FormatReplay(replay, [file](const char* text, std::size_t n) { std::fwrite(text, 1, n, file); });
}

std::string ReplayText(const Replay& replay) {
  std::string text;
  FormatReplay(replay, [&text](const char* line, std::size_t n) { text.append(line, n); });
  return text;
}

}  // namespace hb
