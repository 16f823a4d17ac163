// The program's own files where POSIX systems differ from the rest: FIFOs,
// devices and the files of /proc as replays, symbolic links, and the mode
// of the data folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/program_files.h"
#include "program_files_fixture.h"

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

TEST_F(ProgramFilesTest, TheDataFoldersArePrivateAndAFileOnTheWayIsNoFolder) {
  const std::string folder = Path("home/.local/share/hatakebuster");
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, error)) << error;
  EXPECT_EQ(fs::status(Path("home/.local")).permissions(), fs::perms(0700));

  WriteText("file", "x");
  EXPECT_FALSE(MakeFolders(Path("file/hatakebuster"), error));
  EXPECT_EQ(error, Path("file/hatakebuster") + ": cannot make the folder: Not a directory");
}

}  // namespace
}  // namespace hb
