// The program's own files where Windows differs from the rest: its devices
// as replays, the user's data folder (%APPDATA%), folders with drive letters
// and backslashes, the program's own folder, the command line's words and
// the stop signals (Ctrl+C, Ctrl+Break, the console closing).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program_files.h"
#include "media/null_media.h"
#include "program_files_fixture.h"
#include "system/arguments.h"
#include "system/files.h"
#include "system/stop_signals.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::ProgramFilesTest;

TEST(WindowsReplayFiles, ADeviceIsNoReplay) {
  std::string text, error;
  EXPECT_FALSE(ReadReplayText("NUL", text, error));
  EXPECT_EQ(error, "NUL: not a replay: it is a character device, not a regular file");
}

// Sets an environment variable (or unsets it, for nullptr) for a scope, in
// the wide environment the game reads.
class ScopedWideEnv {
 public:
  ScopedWideEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    const wchar_t* old = _wgetenv(name);
    if (old != nullptr) old_ = old;
    _wputenv_s(name, value == nullptr ? L"" : value);  // empty: unset
  }
  ~ScopedWideEnv() { _wputenv_s(name_, old_ ? old_->c_str() : L""); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(DataHome, IsTheUsersApplicationDataFolder) {
  struct Case {
    const char* what;
    const wchar_t* appData;
    std::string folder;
  };
  const Case cases[] = {
      {"a folder", L"C:\\Users\\u\\AppData\\Roaming",
       "C:\\Users\\u\\AppData\\Roaming\\hatakebuster"},
      {"a Japanese name", L"D:\\ユーザ\\データ", "D:\\ユーザ\\データ\\hatakebuster"},
      {"a server's share", L"\\\\server\\home\\u", "\\\\server\\home\\u\\hatakebuster"},
      {"unset", nullptr, ""},
      {"not an absolute path", L"AppData", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedWideEnv appData(L"APPDATA", c.appData);
    EXPECT_EQ(UserDataFolder(), c.folder);
  }
}

TEST_F(ProgramFilesTest, TheDataFolderIsMadeThroughBackslashesAndDriveLetters) {
  // The scratch folder's own path starts with its drive, "C:\...".
  ASSERT_TRUE(IsAbsolutePath(scratch.Path())) << scratch.Path();
  ASSERT_EQ(scratch.Path()[1], ':') << scratch.Path();
  const std::string folder = scratch.Path() + "\\AppData\\Roaming\\hatakebuster";
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, error)) << error;
  EXPECT_TRUE(fs::is_directory(testing::Utf8Path(folder)));
  EXPECT_TRUE(MakeFolders(folder + "\\", error)) << "with a backslash after it: " << error;
}

// Where a path starts, which no folder is made for: a drive, a server's
// share, or either behind the "\\?\" prefix of long paths.
TEST(PathRoot, IsTheDriveOrShareAPathStartsWith) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"C:\\Users\\u", 3},
      {"C:/Users", 3},
      {"C:", 2},
      {"C:Users", 2},
      {"\\Users", 1},
      {"Users\\u", 0},
      {"\\\\server\\home\\u\\hatakebuster", 14},
      {"//server/home/u", 14},
      {"\\\\server\\home", 13},
      {"\\\\?\\C:\\Users", 7},
      {"\\\\?\\UNC\\server\\home\\u", 20},
      {"\\\\?\\unc\\server\\home\\u", 20},
      {"\\\\.\\D:\\x", 7},
  };
  for (const auto& [path, root] : cases) EXPECT_EQ(PathRootLength(path), root) << path;
}

TEST_F(ProgramFilesTest, TheDataFolderIsMadeBehindTheLongPathPrefix) {
  // "\\?\C:\...", as a long %APPDATA% may be given: the prefix and the
  // drive are no folders to make.
  const std::string folder = "\\\\?\\" + scratch.Path() + "\\Roaming\\hatakebuster";
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, error)) << error;
  EXPECT_TRUE(fs::is_directory(testing::Utf8Path(scratch.Path() + "\\Roaming\\hatakebuster")));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_TRUE(IsAbsolutePath(folder)) << folder;
  // The runtime's own name of the program, in the machine's code page.
  const char* program = _pgmptr;
  ASSERT_NE(program, nullptr);
  const fs::path path(program);
  EXPECT_TRUE(fs::equivalent(testing::Utf8Path(folder), path.parent_path()))
      << folder << " / " << program;
  EXPECT_TRUE(fs::is_regular_file(testing::Utf8Path(folder) / path.filename()));
}

TEST(CommandLineWords, AreTheWordsTheProgramWasStartedWith) {
  // The words given are only taken when the system has none of its own.
  char given[] = "given";
  char* argv[] = {given, nullptr};
  const CommandLineWords words(1, argv);
  const std::vector<std::string> started = ::testing::internal::GetArgvs();
  ASSERT_EQ(words.Count(), static_cast<int>(started.size()));
  for (int i = 0; i < words.Count(); ++i) EXPECT_EQ(words.Words()[i], started[i]) << i;
}

TEST(StopSignals, EndTheRunThroughTheMediaAsTheWindowsCloseDoes) {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) {
    SCOPED_TRACE(signal);
    NullMedia media;
    StopSignals stopSignals;
    media.SetCloseRequest(StopSignals::Flag());
    EXPECT_EQ(media.PumpEvents(), 0);
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(media.PumpEvents(), 1);
  }
  // Put back afterwards.
  const auto after = std::signal(SIGTERM, SIG_DFL);
  EXPECT_EQ(after, SIG_DFL);
}

TEST(StopSignals, LeaveASignalIgnoredThatWasIgnoredAtTheStart) {
  const auto old = std::signal(SIGBREAK, SIG_IGN);
  {
    StopSignals stopSignals;
    ASSERT_EQ(std::raise(SIGBREAK), 0);
    EXPECT_EQ(*StopSignals::Flag(), 0);
  }
  const auto after = std::signal(SIGBREAK, old);
  EXPECT_EQ(after, SIG_IGN);
}

TEST(StopSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  // The runtime's own end for a signal: exit status 3.
  EXPECT_EXIT(
      {
        StopSignals stopSignals;
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace hb
