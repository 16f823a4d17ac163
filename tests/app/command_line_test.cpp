// The command line: what is accepted, what is refused and how it is
// reported.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace hb {
namespace {

// Gives ParseCommandLine argument lists shaped like those of main, the program's name first, and
// checks its result, the CommandLine it fills and the error it words. The first tests read back
// the fields of accepted lines; the next takes the help text apart and feeds its entries to the
// parser, which ties the two together. The last two run through tables of lines, where a refusal
// must also give the expected reason, so changing an error's wording can fail them.
TEST(CommandLine, AcceptsEveryOption) {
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
  // The two entries are indexed below, so a wrong count has to end the test here. A value is split
  // at its first colon: "0:b:c.png" is frame 0 and the path "b:c.png", which keeps its own colon.
  ASSERT_EQ(line.screenshots.size(), 2u);
  EXPECT_EQ(line.screenshots[0].frame, 10);
  EXPECT_EQ(line.screenshots[1].path, "b:c.png");
}

// Neither --headless nor --stats is on this line: the parser has to set both fields because of
// --verify, and to put that option's value in replayPath.
TEST(CommandLine, VerifyIsAHeadlessReplayWithStats) {
  const char* argv[] = {"hatakebuster", "--verify", "run.txt", "--trace", "t.txt"};
  CommandLine line;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(5, argv, line, error)) << error;
  EXPECT_TRUE(line.verify);
  EXPECT_EQ(line.replayPath, "run.txt");
  EXPECT_TRUE(line.headless);
  EXPECT_TRUE(line.stats);
  EXPECT_TRUE(line.screenshots.empty());
}

// Every option the help shows, with a value of the kind it names, is one the
// parser takes; and the help names the user data folder as this system does.
TEST(CommandLine, TheHelpShowsOptionsTheParserTakes) {
  const std::string help = Usage();
  // Compared with whole words of the help, so "best|leader|RUN" is a single key. A value name that
  // the help uses and this table lacks leaves its option without a value, so a new kind of value
  // needs a row here.
  const std::pair<const char*, const char*> values[] = {{"FILE", "f.txt"},
                                                        {"N", "7"},
                                                        {"FRAME:FILE", "5:a.png"},
                                                        {"MODE", "nearest"},
                                                        {"URL", "https://scores.example"},
                                                        {"NAME", "ポテト"},
                                                        {"best|leader|RUN", "leader"},
                                                        {"CODE", "ABCD-EFGH"}};
  int shown = 0;
  for (std::size_t at = help.find("\n  --"); at != std::string::npos;
       at = help.find("\n  --", at + 1)) {
    const std::size_t end = help.find('\n', at + 1);
    // The match starts at the newline before an entry; three characters on, past the two spaces,
    // the option begins. The text ends at the next newline, so a description that runs on over
    // further lines is not read.
    std::istringstream entry(help.substr(at + 3, end - at - 3));
    // An entry may name options that go together ("--online URL --name NAME").
    std::vector<std::string> words;
    for (std::string word; entry >> word;) words.push_back(word);
    const std::string option = words.at(0);
    std::vector<const char*> argv = {"hatakebuster"};
    // Takes options, each with its value, from the front of the entry and stops at the first other
    // word. "--online URL --name NAME" gives four arguments, while "--windowed | --fullscreen"
    // stops at the bar and passes --windowed alone, since the parser refuses the two together.
    // Each entry has to be a usable line by itself: one that showed only --daily would fail, as
    // that option needs --online.
    for (std::size_t i = 0; i < words.size() && words[i].rfind("--", 0) == 0; ++i) {
      // These pointers lead into words, which must stay unchanged until the parser has run.
      argv.push_back(words[i].c_str());
      for (const auto& [kind, value] : values) {
        if (i + 1 < words.size() && words[i + 1] == kind) {
          argv.push_back(value);
          ++i;
          break;
        }
      }
    }
    CommandLine line;
    std::string error;
    EXPECT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error))
        << option << ": " << error;
    ++shown;
  }
  // The fixed count keeps the loop from passing when it finds no entries at all. It has to be
  // changed whenever an entry is added to the help or taken out.
  EXPECT_EQ(shown, 18);  // --windowed | --fullscreen is one entry
#ifdef _WIN32
  EXPECT_NE(help.find("%APPDATA%\\hatakebuster"), std::string::npos);
  EXPECT_EQ(help.find("XDG"), std::string::npos);
#else
  EXPECT_NE(help.find("$XDG_DATA_HOME/hatakebuster"), std::string::npos);
  EXPECT_EQ(help.find("APPDATA"), std::string::npos);
#endif
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // Both orders of --replay and --verify are here, once even with the same file, because neither
  // may win over the other. The seed 4294967296 is 2^32, one more than 32 unsigned bits hold. A
  // screenshot is refused without a colon, with a negative frame and with nothing after the colon.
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
      {{"--verify", "r", "--seed", "1"}, "--seed cannot be used with --replay"},
      {{"--verify"}, "--verify needs a value"},
      {{"--verify", "r", "--replay", "s"}, "give only one of --replay and --verify"},
      {{"--replay", "r", "--verify", "r"}, "give only one of --replay and --verify"},
      {{"--verify", "r", "--screenshot", "5:a.png"}, "--verify draws nothing"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"hatakebuster"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // A new line and error for each case, so that nothing set by one case can decide the next.
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error));
    // Searching backwards from position 0 can match only at the start, so the message has to begin
    // with the expected text; what follows it is free.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
}

}  // namespace
}  // namespace hb

namespace hb {
namespace {

// --online carries a token: https anywhere, http only to this machine; it
// goes with --name, and takes its seed from the server.
TEST(CommandLine, OnlinePlayIsRefusedWhereItWouldLeakOrClash) {
  const struct {
    // --daily and --race are tried before --online as well as after it, so the parser cannot
    // refuse them for a missing --online before it has read the whole line. As a run's number 120
    // is taken, but 0, -3 and a number of 19 digits are not; that last one would still fit in 64
    // bits, so the limit is lower than the type's.
    std::vector<const char*> words;
    const char* error;  // nullptr: taken
  } cases[] = {
      {{"--online", "https://scores.example", "--name", "ポテト"}, nullptr},
      {{"--online", "http://127.0.0.1:8080", "--name", "a"}, nullptr},
      {{"--online", "http://localhost/", "--name", "a"}, nullptr},
      {{"--online", "http://[::1]:80", "--name", "a"}, nullptr},
      {{"--online", "http://example.com", "--name", "a"}, "in the clear"},
      {{"--online", "http://127.0.0.1.example.com/", "--name", "a"}, "in the clear"},
      {{"--online", "http://localhost@example.com/", "--name", "a"}, "in the clear"},
      {{"--online", "ftp://127.0.0.1/", "--name", "a"}, "needs an https"},
      {{"--online", "https://a b", "--name", "a"}, "control character"},
      {{"--online", "https://scores.example"}, "go together"},
      {{"--name", "a"}, "go together"},
      {{"--online", "https://s.example", "--name", "a", "--seed", "1"}, "no --verify or --seed"},
      {{"--online", "https://s.example", "--name", "a", "--verify", "r.txt"}, "no --verify"},
      {{"--online", "https://s.example", "--name", "a", "--daily"}, nullptr},
      {{"--daily", "--online", "https://s.example", "--name", "a"}, nullptr},
      {{"--daily"}, "needs --online"},
      {{"--daily", "--seed", "5"}, "needs --online"},
      {{"--online", "https://s.example", "--name", "a", "--daily", "--seed", "1"}, "no --verify"},
      {{"--online", "https://s.example", "--name", "a", "--race", "best"}, nullptr},
      {{"--online", "https://s.example", "--name", "a", "--race", "leader"}, nullptr},
      {{"--race", "120", "--online", "https://s.example", "--name", "a"}, nullptr},
      {{"--race", "best"}, "needs --online"},
      {{"--online", "https://s.example", "--name", "a", "--race", "1", "--daily"}, "no --daily"},
      {{"--online", "https://s.example", "--name", "a", "--race", "first"}, "not \"first\""},
      {{"--online", "https://s.example", "--name", "a", "--race", "0"}, "a run's number"},
      {{"--online", "https://s.example", "--name", "a", "--race", "-3"}, "a run's number"},
      {{"--online", "https://s.example", "--name", "a", "--race", "1234567890123456789"},
       "a run's number"},
      {{"--online", "https://s.example", "--name", "a", "--race"}, "needs a value"},
      // A second device: no game, so nothing of one.
      {{"--online", "https://s.example", "--link"}, nullptr},
      {{"--online", "https://s.example", "--name", "a", "--link"}, nullptr},
      {{"--online", "https://s.example", "--code", "ABCD-EFGH"}, nullptr},
      {{"--online", "https://s.example", "--code", "ABCD-EFGH", "--replace"}, nullptr},
      {{"--link"}, "with --online only"},
      {{"--code", "ABCD-EFGH"}, "with --online only"},
      {{"--online", "https://s.example", "--link", "--code", "ABCD-EFGH"}, "with --online only"},
      {{"--online", "https://s.example", "--name", "a", "--link", "--daily"}, "with --online only"},
      {{"--online", "https://s.example", "--link", "--replay", "r.txt"}, "with --online only"},
      // The page's own options stay: they record nothing here.
      {{"--windowed", "--data-home", "--record", "r.txt", "--online", "https://s.example",
        "--link"},
       nullptr},
      {{"--online", "https://s.example", "--code", "ABCD-EFGH", "--name", "a"}, "no --name"},
      {{"--online", "https://s.example", "--name", "a", "--replace"}, "goes with --code"},
      {{"--online", "https://s.example", "--code"}, "needs a value"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"hatakebuster"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    CommandLine line;
    std::string error;
    const bool taken = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error);
    // Checks both directions: a line with no expected error must be taken, and one with an
    // expected error must be refused.
    EXPECT_EQ(taken, c.error == nullptr) << c.words[1] << ": " << error;
    if (c.error != nullptr) {
      // Found anywhere in the message, unlike the table before, which fixes how it begins. These
      // texts are fragments such as "in the clear", so the words around them may change.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace hb
