// The record file when the disk fills up in the middle of a save, as POSIX
// systems let a test make it happen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "save/record_file.h"

namespace hb {
namespace {

using SavedFilesTest = testing::DataFileTest;
using testing::LittleEndian;

TEST_F(SavedFilesTest, AFailedWriteLeavesTheOldFileAsItWas) {
  const auto old = LittleEndian({7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  WriteBytes(Path("破壊録"), old);
  HighScoreTable table;
  table.highScores[0] = 99;

  // The disk fills up in the middle of the write.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteRecordFile(table, Dir());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(Path("破壊録")), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"破壊録"});
}

}  // namespace
}  // namespace hb
