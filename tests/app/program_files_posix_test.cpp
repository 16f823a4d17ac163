// The program's own files where POSIX systems differ from the rest: FIFOs,
// devices and the files of /proc as replays, symbolic links, the desktop's
// data folder ($XDG_DATA_HOME, $HOME) and its mode, and the stop signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/program_files.h"
#include "media/null_media.h"
#include "program_files_fixture.h"
#include "system/files.h"
#include "system/stop_signals.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::ProgramFilesTest;

TEST_F(ProgramFilesTest, AFifoOrADeviceIsNoReplayButAFileOfNoSizeIs) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {Path("fifo"), Path("fifo") + ": not a replay: it is a FIFO, not a regular file"},
      {"/dev/zero", "/dev/zero: not a replay: it is a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text, error;
    EXPECT_FALSE(ReadReplayText(c.path, text, error));
    EXPECT_EQ(error, c.error);
  }
  // A file whose size the system does not tell is read all the same.
  std::string text, error;
  ASSERT_TRUE(ReadReplayText("/proc/self/status", text, error)) << error;
  EXPECT_NE(text.find("Pid:"), std::string::npos);
}

TEST_F(ProgramFilesTest, SameFileSeesThroughSymbolicLinks) {
  WriteText("a", "x");
  WriteText("b", "x");
  fs::create_symlink(Path("a"), Path("soft"));
  EXPECT_TRUE(SameFile(Path("a"), Path("soft")));
  EXPECT_TRUE(SameFile(Path("soft"), Path("a")));
  EXPECT_FALSE(SameFile(Path("b"), Path("soft")));
}

// Sets an environment variable (or unsets it, for nullptr) for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataHome, IsTheUsersDataFolderAsTheDesktopDefinesIt) {
  struct Case {
    const char* dataHome;
    const char* home;
    std::string folder;
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/hatakebuster"},
      {nullptr, "/home/u", "/home/u/.local/share/hatakebuster"},
      {"", "/home/u", "/home/u/.local/share/hatakebuster"},
      {"relative/path", "/home/u", "/home/u/.local/share/hatakebuster"},
      // Joined with one separator, however many the folder ends with.
      {"/", "/home/u", "/hatakebuster"},
      {"/data//", "/home/u", "/data/hatakebuster"},
      {nullptr, "/", "/.local/share/hatakebuster"},
      {nullptr, "/home/u/", "/home/u/.local/share/hatakebuster"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataHome == nullptr ? "(unset)" : c.dataHome);
    ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.folder);
  }
  // No HOME: the user's home from the password database.
  ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  const std::string folder = UserDataFolder();
  EXPECT_EQ(folder.rfind('/', 0), 0u) << folder;
  EXPECT_NE(folder.find("/.local/share/hatakebuster"), std::string::npos) << folder;
}

TEST_F(ProgramFilesTest, TheDataFoldersArePrivateAndAFileOnTheWayIsNoFolder) {
  const std::string folder = Path("home/.local/share/hatakebuster");
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, error)) << error;
  EXPECT_EQ(fs::status(Path("home/.local")).permissions(), fs::perms(0700));

  WriteText("file", "x");
  EXPECT_FALSE(MakeFolders(Path("file/hatakebuster"), error));
  EXPECT_EQ(error, Path("file/hatakebuster") + ": cannot make the folder: Not a directory");
}

TEST(StopSignals, EndTheRunThroughTheMediaAsTheWindowsCloseDoes) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    NullMedia media;
    StopSignals stopSignals;
    media.SetCloseRequest(StopSignals::Flag());
    EXPECT_EQ(media.PumpEvents(), 0);
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(media.PumpEvents(), 1);
  }
  // Put back afterwards.
  struct sigaction after;
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

TEST(StopSignals, LeaveASignalIgnoredThatWasIgnoredAtTheStart) {
  struct sigaction ignore = {}, old;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  {
    StopSignals stopSignals;
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(*StopSignals::Flag(), 0);
  }
  struct sigaction after;
  sigaction(SIGHUP, &old, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST(StopSignals, ASignalOfAnotherKindDuringTheEndIsTakenLikeTheFirst) {
  StopSignals stopSignals;
  ASSERT_EQ(raise(SIGINT), 0);
  ASSERT_EQ(raise(SIGTERM), 0);  // not the same kind: the end goes on
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_NE(*StopSignals::Flag(), 0);
}

#if GTEST_HAS_DEATH_TEST  // not where a test cannot fork (the web build's)
TEST(StopSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        StopSignals stopSignals;
        raise(SIGTERM);
        raise(SIGTERM);
        std::exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGTERM), "");
}
#endif

}  // namespace
}  // namespace hb
