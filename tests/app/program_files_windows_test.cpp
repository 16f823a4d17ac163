// The program's own files where Windows differs from the rest: its devices
// as replays, and data folders made through drive letters, backslashes and
// the long path prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/program_files.h"
#include "program_files_fixture.h"
#include "system/files.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::ProgramFilesTest;

TEST(WindowsReplayFiles, ADeviceIsNoReplay) {
  std::string text, error;
  EXPECT_FALSE(ReadReplayText("NUL", text, error));
  EXPECT_EQ(error, "NUL: not a replay: it is a character device, not a regular file");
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

TEST_F(ProgramFilesTest, TheDataFolderIsMadeBehindTheLongPathPrefix) {
  // "\\?\C:\...", as a long %APPDATA% may be given: the prefix and the
  // drive are no folders to make.
  const std::string folder = "\\\\?\\" + scratch.Path() + "\\Roaming\\hatakebuster";
  std::string error;
  ASSERT_TRUE(MakeFolders(folder, error)) << error;
  EXPECT_TRUE(fs::is_directory(testing::Utf8Path(scratch.Path() + "\\Roaming\\hatakebuster")));
}

}  // namespace
}  // namespace hb
