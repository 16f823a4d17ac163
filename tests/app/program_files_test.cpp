// The program's own files and its outside world: what a replay file may be,
// which outputs are refused before a run, how messages show outside words
// and the folder of a launch from the desktop's menu. (What only some
// systems have, such as FIFOs, links and signals, is in the files of those
// systems.)
#include "app/program_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "program_files_fixture.h"
#include "system/message_words.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::ProgramFilesTest;

TEST_F(ProgramFilesTest, AReplayIsARegularFileOfAtMost64MB) {
  WriteText("run.txt", "hatakebuster-replay 1\nseed 1\nend 5\n");
  fs::create_directory(testing::Utf8Path(Path("folder")));
  {
    // Sparse: one byte past the limit costs no disk.
    WriteText("huge", "");
    fs::resize_file(testing::Utf8Path(Path("huge")), kMaxReplayBytes + 1);
  }
  struct Case {
    std::string path;
    std::optional<std::string> error;  // nullopt: read
  };
  const Case cases[] = {
      {Path("run.txt"), std::nullopt},
      {Path("folder"), Path("folder") + ": not a replay: it is a directory, not a regular file"},
      {Path("huge"), Path("huge") + ": not a replay: it is larger than the 64 MB a replay may be"},
      {Path("missing"),
       Path("missing") + ": cannot open the replay file: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text, error;
    const bool read = ReadReplayText(c.path, text, error);
    EXPECT_EQ(read, !c.error.has_value());
    if (c.error) {
      EXPECT_EQ(error, *c.error);
    }
  }
  std::string text, error;
  ASSERT_TRUE(ReadReplayText(Path("run.txt"), text, error)) << error;
  EXPECT_EQ(text, "hatakebuster-replay 1\nseed 1\nend 5\n");
}

TEST_F(ProgramFilesTest, SameFileSeesThroughNamesLinksAndFilesNotYetMade) {
  WriteText("a", "x");
  WriteText("b", "x");
  fs::create_hard_link(testing::Utf8Path(Path("a")), testing::Utf8Path(Path("hard")));
  fs::create_directory(testing::Utf8Path(Path("sub")));
  struct Case {
    std::string first, second;
    bool same;
  };
  const Case cases[] = {
      {Path("a"), Path("a"), true},
      {Path("a"), Path("sub/../a"), true},
      {Path("a"), Path("hard"), true},
      {Path("a"), Path("b"), false},
      {Path("new"), Path("sub/../new"), true},
      {Path("new"), Path("sub/new"), false},
      {Path("new"), Path("other"), false},
      {Path("a"), Path("new"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " / " << c.second;
  }
}

TEST_F(ProgramFilesTest, OutputsThatWouldDestroyTheReplayTheSavesOrEachOtherAreRefused) {
  WriteText("run.txt", "replay");
  WriteText("破壊録", "scores");
  fs::create_directory(testing::Utf8Path(Path("sub")));
  const std::string run = Path("run.txt");
  const std::string dotRun = scratch.Path() + "/./run.txt";
  const std::string saveDir = scratch.Path();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"all apart",
       {"--replay", run, "--trace", Path("t"), "--record", Path("r"), "--screenshot",
        "5:" + Path("s.png"), "--frame-log", Path("f")},
       nullptr},
      {"trace over the replay",
       {"--replay", run, "--trace", dotRun},
       "--trace names the same file as the replay: "},
      {"recording over the replay",
       {"--replay", run, "--trace", Path("t"), "--record", run},
       "--record names the same file as the replay: "},
      {"frame log over the replay",
       {"--replay", run, "--frame-log", run},
       "--frame-log names the same file as the replay: "},
      {"frame log and trace in one file",
       {"--trace", Path("t"), "--frame-log", Path("t")},
       "--frame-log names the same file as --trace: "},
      {"screenshot over the trace",
       {"--trace", Path("t"), "--screenshot", "9:" + Path("t")},
       "--screenshot 9 names the same file as --trace: "},
      {"two screenshots in one file",
       {"--screenshot", "1:" + Path("s"), "--screenshot", "2:" + Path("s")},
       "--screenshot 2 names the same file as --screenshot 1: "},
      {"trace over the high scores",
       {"--trace", Path("破壊録")},
       "--trace names the same file as the saved high scores: "},
      {"recording over the settings, not there yet",
       {"--record", Path("sub/../system")},
       "--record names the same file as the saved settings: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> argv = {"hatakebuster"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error)) << error;
    EXPECT_EQ(CheckOutputPaths(line, &saveDir, error), c.error == nullptr) << error;
    if (c.error != nullptr) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
  // A verification keeps no saved files: an output may take their names.
  CommandLine verify;
  verify.tracePath = Path("破壊録");
  std::string error;
  EXPECT_TRUE(CheckOutputPaths(verify, nullptr, error)) << error;

  std::ifstream in(testing::Utf8Path(run), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "replay");
}

TEST_F(ProgramFilesTest, OutputsThatCannotBeWrittenAreRefusedBeforeTheRun) {
  fs::create_directory(testing::Utf8Path(Path("sub")));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"all writable",
       {"--record", Path("r"), "--trace", Path("sub/t"), "--screenshot", "1:" + Path("s")},
       ""},
      {"a recording in no folder",
       {"--record", Path("nowhere/r")},
       "--record " + Path("nowhere/r") + ": cannot be written: No such file or directory"},
      {"a screenshot in place of a folder",
       {"--screenshot", "3:" + Path("sub")},
       "--screenshot 3:" + Path("sub") + ": cannot be written: it is a directory"},
      {"a frame log in no folder",
       {"--frame-log", Path("nowhere/f")},
       "--frame-log " + Path("nowhere/f") + ": cannot be written: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> argv = {"hatakebuster"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error)) << error;
    ProgramOutputs outputs;
    EXPECT_EQ(PrepareOutputs(line, outputs, error), c.error.empty()) << error;
    EXPECT_EQ(error, c.error);
  }
  // Looking makes nothing.
  EXPECT_FALSE(fs::exists(testing::Utf8Path(Path("r"))));
  EXPECT_EQ(std::distance(fs::directory_iterator(testing::Utf8Path(Path("sub"))),
                          fs::directory_iterator()),
            0);
}

TEST(MessageWords, AreCutToAReadableLengthAndKeptOnOneLine) {
  struct Case {
    const char* what;
    std::string word;
    std::string shown;
  };
  const Case cases[] = {
      {"short", "--bogus", "--bogus"},
      {"exactly the limit", std::string(kShownWordBytes, 'a'), std::string(kShownWordBytes, 'a')},
      {"one byte over", std::string(kShownWordBytes + 1, 'a'),
       std::string(kShownWordBytes, 'a') + "..."},
      {"a megabyte", std::string(1 << 20, 'b'), std::string(kShownWordBytes, 'b') + "..."},
      // 34 characters of 3 bytes: the 100-byte cut would split the 34th.
      {"never half a character",
       [&] {
         std::string s;
         for (int i = 0; i < 34; ++i) s += "ト";
         return s;
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 33; ++i) s += "ト";
         return s + "...";
       }()},
      {"control characters", std::string("a\nb\rc\td\x7f", 8), "a\\x0Ab\\x0Dc\\x09d\\x7F"},
      {"bytes that are not UTF-8", "a\xff b\x80 c\xC0\xAF d\xED\xA0\x80 e\xE3\x83",
       "a\\xFF b\\x80 c\\xC0\\xAF d\\xED\\xA0\\x80 e\\xE3\\x83"},
      {"every plane of UTF-8", "é ト 😀", "é ト 😀"},
      // The cut counts what is shown: a word of bytes that are not UTF-8
      // stays as short as any other.
      {"a hundred bytes that are not UTF-8", std::string(100, '\xff'),
       [] {
         std::string s;
         for (int i = 0; i < 25; ++i) s += "\\xFF";
         return s + "...";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShownWord(c.word), c.shown);
    EXPECT_EQ(QuotedWord(c.word), "\"" + c.shown + "\"");
  }
}

TEST(MessageWords, ABadCommandLineWordGivesAShortMessage) {
  const std::string huge(1 << 20, 'z');
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--" + huge}, {"--seed", huge}, {"--screenshot", huge}}) {
    std::vector<const char*> argv = {"hatakebuster"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLine line;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error));
    EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
    EXPECT_NE(error.find("zzz...\""), std::string::npos) << error.substr(0, 200);
  }
}

TEST_F(ProgramFilesTest, TheDataFolderIsMadeWithTheFoldersAboveIt) {
  const std::string folder = Path("home/.local/share/hatakebuster");
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, error)) << error;
  EXPECT_TRUE(fs::is_directory(testing::Utf8Path(folder)));
  EXPECT_TRUE(MakeFolders(folder, error)) << "a second time: " << error;

  // A file on the way (each system names its own reason).
  WriteText("file", "x");
  EXPECT_FALSE(MakeFolders(Path("file/hatakebuster"), error));
  EXPECT_EQ(error.rfind(Path("file/hatakebuster") + ": cannot make the folder: ", 0), 0u) << error;
  EXPECT_FALSE(MakeFolders("", error));
  EXPECT_EQ(error, "no home folder to keep the saved files in");
}

}  // namespace
}  // namespace hb
