/*
 * Turns the argument list into a CommandLine, or into one error message, and holds the help text.
 * ParseCommandLine works in two stages: a loop reads the options one by one and checks their
 * values, then a row of tests refuses combinations that cannot go together, so the order of the
 * options does not matter to those tests. For options with a text value an empty string means not
 * given, which the loop keeps true by refusing empty values. Parsing stops at the first fault.
 */
#include "app/command_line.h"

#include <cstring>

#include "online/online.h"
#include "system/files.h"
#include "system/message_words.h"
#include "system/whole_number.h"

namespace hb {

namespace {

const char* const kUsageHead =
    "usage: hatakebuster [options]\n"
    "  --windowed | --fullscreen   answer the full-screen question in advance (no dialog)\n"
    "  --record FILE               write this run's seed, inputs and state checksums to FILE "
    "when the program ends\n"
    "  --replay FILE               take all input from FILE instead of the devices; the seed "
    "comes from FILE\n"
    "  --verify FILE               replay FILE headless without drawing and print the stats; "
    "exit 3 if it leaves its checksums;\n"
    "                              reads and writes no saved file\n"
    "  --seed N                    seed the random numbers (default: from the clock)\n"
    "  --headless                  no visible window, no sound device, no pacing: frames run as "
    "fast as they can\n"
    "  --stats                     print one JSON line with the game state on stdout when the "
    "program ends\n"
    "  --trace FILE                write sound, volume, scene and save events to FILE, one line "
    "each\n"
    "  --screenshot FRAME:FILE     save the picture of loop frame FRAME as a PNG (repeatable)\n";

// After --data-home's entry, which names the user data folder as the system
// does (kDataHomeHelp).
const char* const kUsageTail =
    "  --scale-mode MODE           how the picture fills a bigger window or screen: integer (the\n"
    "                              largest whole multiple, centred; the default), nearest or\n"
    "                              smooth (as large as fits, by nearest pixel or filtered)\n"
    "  --frame-log FILE            write a line for every frame shown: its time, processor "
    "time and\n"
    "                              skipped frames (for measuring the pacing)\n"
    "  --online URL --name NAME    play for the online score table at URL (https, or http to\n"
    "                              this machine): every round is sent and verified there\n"
    "  --online URL --name NAME --daily\n"
    "                              the same for the day's challenge: the seed that everyone\n"
    "                              plays today (UTC), for the day's own table\n"
    "  --online URL --name NAME --race best|leader|RUN\n"
    "                              the same on the seed of a verified run (your best, the\n"
    "                              table's first, or run RUN), raced beside your round: a line\n"
    "                              shows your score less the run's at the same round frame and\n"
    "                              the run's place\n"
    "  --online URL --link         print a one-time code (10 minutes) that gives the name this\n"
    "                              machine plays as there (or --name NAME's) to another device\n"
    "  --online URL --code CODE    take the name that a code made on another device gives, with\n"
    "                              a token of this machine's own, and print it; add --replace to\n"
    "                              let it replace the token of another name kept here\n"
    "  --help                      show this text\n"
    "exit status: 0 after a normal end (also after SIGINT, SIGTERM or SIGHUP), 1 when --link\n"
    "or --code was not done, 2 for a bad command line or replay, 3 when a replay leaves its\n"
    "checksums, 4 when an output could not be written completely, 255 when the display or\n"
    "media cannot start\n";

// best, leader, or a run's number: 1 to 18 digits, not all of them 0.
bool IsRaceChoice(const std::string& text) {
  if (text == "best" || text == "leader") return true;
  // Eighteen digits stay below 10^18 and so fit a signed 64-bit number.
  if (text.empty() || text.size() > 18) return false;
  // Leading zeros are allowed as long as some digit is not 0: 007 passes, 000 does not.
  bool nonZero = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    nonZero = nonZero || c != '0';
  }
  return nonZero;
}

}  // namespace

std::string Usage() { return std::string(kUsageHead) + kDataHomeHelp + kUsageTail; }

// Starts from a fresh line, so nothing of an earlier parse remains. On false, line still holds
// what was read up to the fault; on true, error is not cleared.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
  line = CommandLine{};
  bool windowChosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the next argument as this option's value and moves i past it, so the loop does not
    // read it again as an option. Whatever stands there is taken, even a word with dashes:
    // --record --stats records to a file named --stats.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = option + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string text;
    if (option == "--help" || option == "-h") {
      // Reading goes on after --help, so a fault later on the line still gives false.
      line.help = true;
    } else if (option == "--windowed" || option == "--fullscreen") {
      if (windowChosen) {
        error = "give only one of --windowed and --fullscreen";
        return false;
      }
      windowChosen = true;
      line.answer =
          option == "--windowed" ? FullScreenAnswer::Windowed : FullScreenAnswer::FullScreen;
    } else if (option == "--record") {
      if (!value(line.recordPath)) return false;
    } else if (option == "--replay" || option == "--verify") {
      // Both options share replayPath, so a filled one means that either was given before, be it
      // the other or the same one twice.
      if (!line.replayPath.empty()) {
        error = "give only one of --replay and --verify";
        return false;
      }
      if (!value(line.replayPath)) return false;
      // Verify is a replay with two more options implied; they stay on whatever else is given.
      if (option == "--verify") {
        line.verify = true;
        line.headless = true;
        line.stats = true;
      }
    } else if (option == "--seed") {
      if (!value(text)) return false;
      std::uint64_t seed = 0;
      // The limit is the largest 32-bit value, so the cast below loses nothing.
      if (!ParseWholeNumber(text, 4294967295u, seed)) {
        error = "--seed needs a whole number from 0 to 4294967295, not " + QuotedWord(text);
        return false;
      }
      // Kept apart from the value because 0 is a valid seed.
      line.hasSeed = true;
      line.seed = static_cast<std::uint32_t>(seed);
    } else if (option == "--headless") {
      line.headless = true;
    } else if (option == "--stats") {
      line.stats = true;
    } else if (option == "--trace") {
      if (!value(line.tracePath)) return false;
    } else if (option == "--screenshot") {
      if (!value(text)) return false;
      // The first colon divides, so the file name may hold more: 120:a:b.png is frame 120 and file
      // a:b.png.
      const std::size_t colon = text.find(':');
      std::uint64_t frame = 0;
      // npos has to be tested first: the || then skips the + 1, which would wrap it to 0, and the
      // substr. A colon at the very end means no file name. INT32_MAX keeps the frame within
      // Screenshot's 32-bit field.
      if (colon == std::string::npos || colon + 1 == text.size() ||
          !ParseWholeNumber(text.substr(0, colon), INT32_MAX, frame)) {
        error = "--screenshot needs FRAME:FILE, not " + QuotedWord(text);
        return false;
      }
      line.screenshots.push_back({static_cast<std::int32_t>(frame), text.substr(colon + 1)});
    } else if (option == "--data-home") {
      line.dataHome = true;
    } else if (option == "--scale-mode") {
      if (!value(text)) return false;
      if (text == "integer") {
        line.scaleMode = ScaleMode::Integer;
      } else if (text == "nearest") {
        line.scaleMode = ScaleMode::Nearest;
      } else if (text == "smooth") {
        line.scaleMode = ScaleMode::Smooth;
      } else {
        error = "--scale-mode needs integer, nearest or smooth, not " + QuotedWord(text);
        return false;
      }
    } else if (option == "--frame-log") {
      if (!value(line.frameLogPath)) return false;
    } else if (option == "--online") {
      // The address is checked once value has filled it; OnlineUrlAllowed gets error too, so that
      // a refusal can be explained.
      if (!value(line.onlineUrl) || !OnlineUrlAllowed(line.onlineUrl, error)) return false;
    } else if (option == "--name") {
      if (!value(line.onlineName)) return false;
    } else if (option == "--daily") {
      line.daily = true;
    } else if (option == "--race") {
      if (!value(line.race)) return false;
      if (!IsRaceChoice(line.race)) {
        error = "--race needs best, leader or a run's number, not " + QuotedWord(line.race);
        return false;
      }
    } else if (option == "--link") {
      line.link = true;
    } else if (option == "--code") {
      if (!value(line.linkCode)) return false;
    } else if (option == "--replace") {
      line.replaceToken = true;
    } else {
      error = "unknown option " + QuotedWord(option) + " (see --help)";
      return false;
    }
  }
  if (line.verify && !line.screenshots.empty()) {
    error = "--verify draws nothing, so it takes no --screenshot";
    return false;
  }
  // An empty code was refused above, so a filled linkCode means --code was given.
  const bool linking = line.link || !line.linkCode.empty();
  // Linking needs a server and nothing that plays: no daily, no replay (which includes --verify,
  // as it fills replayPath), and not both directions at once.
  if (linking && (line.onlineUrl.empty() || line.daily || !line.replayPath.empty() ||
                  (line.link && !line.linkCode.empty()))) {
    error = "--link and --code play no game: give one of them with --online only";
    return false;
  }
  // --link may have a --name, to choose the name the code is for; --code may not.
  if (!line.linkCode.empty() && !line.onlineName.empty()) {
    error = "--code takes the name the code gives: no --name";
    return false;
  }
  if (line.replaceToken && line.linkCode.empty()) {
    error = "--replace goes with --code";
    return false;
  }
  // The two sides differ when just one of the options was given. Linking is let off: --link can do
  // without a name, and --code has none by now.
  if (line.onlineUrl.empty() != line.onlineName.empty() && !linking) {
    error = "--online and --name go together";
    return false;
  }
  // The URL is enough to test: by now a missing name beside a URL has been refused, and so has
  // --daily with linking.
  if (line.daily && line.onlineUrl.empty()) {
    error = "--daily plays the day's challenge of a server: it needs --online and --name";
    return false;
  }
  if (!line.race.empty() && (line.onlineUrl.empty() || line.daily)) {
    error =
        "--race plays on a verified run's seed of a server: it needs --online and --name, "
        "and no --daily";
    return false;
  }
  // A plain --replay with --online gets past this test, which looks at verify and not at
  // replayPath.
  if (!line.onlineUrl.empty() && (line.verify || line.hasSeed)) {
    error = "--online takes its seed from the server: no --verify or --seed";
    return false;
  }
  // This covers --verify too, since its file is also in replayPath.
  if (line.hasSeed && !line.replayPath.empty()) {
    error = "--seed cannot be used with --replay: the replay holds its own seed";
    return false;
  }
  return true;
}

}  // namespace hb
