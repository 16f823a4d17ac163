// What a data file may be and how a save treats what it finds: only regular
// files are read or replaced, a save replaces the whole file every time,
// names and folders may be Japanese, leftovers of interrupted saves go, and
// every failure is one line. (Links, modes, FIFOs and the like are in the
// files of the systems that have them.)
#include "save/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "game/services.h"
#include "media/null_media.h"
#include "save/record_file.h"
#include "save/settings_file.h"
#include "system/path_buffer.h"

namespace hb {
namespace {

namespace fs = std::filesystem;
using testing::DataFileTest;
using testing::Lines;
using testing::LittleEndian;

TEST_F(DataFileTest, ADirectoryInAFilesPlaceIsNeitherReadNorReplaced) {
  fs::create_directory(Path("破壊録"));
  ExpectRecordNeitherReadNorReplaced("it is a directory, not a regular file");
}

TEST_F(DataFileTest, TheGameSaysInOneLineWhatItCouldNotReadOrSave) {
  fs::create_directory(Path("破壊録"));
  fs::create_directory(Path("system"));
  EXPECT_EQ(ReportsOfReadingAndSavingBoth(),
            ReportsOfNeitherReadNorSaved("it is a directory, not a regular file"));
}

TEST_F(DataFileTest, AMissingFileIsAFirstRunAndSaysNothing) {
  NullMedia media;
  Services io(media);
  io.saveDir = Dir();
  HighScoreTable table;
  const DataFileResult result = ReadRecordFile(table, Dir());
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.missing);
  ::testing::internal::CaptureStderr();
  ReadRecordFile(io, table);
  Settings settings;
  ReadSettingsFile(io, settings);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DataFileTest, ASaveThatFailsSaysWhyAndIsNotTraced) {
  NullMedia media;
  Services io(media);
  io.saveDir = Dir() + "/no-such-folder";
  ::testing::internal::CaptureStderr();
  HighScoreTable table;
  SaveHighScore(io, table, 0);
  const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "hatakebuster: " + io.saveDir +
                          "/破壊録: the high scores were not saved: no temporary file can be "
                          "made beside it: No such file or directory");
}

TEST(DataFileReport, ShowsTheFolderOnOneLineWhateverBytesItHolds) {
  // The folder comes from the current folder or XDG_DATA_HOME: a line
  // break, a terminal escape or a byte that is not UTF-8 in it must not
  // break or colour the one line, and Japanese stays as it is.
  const std::string longest(kPathCapacity, 'a');
  struct Case {
    const char* name;
    std::string folder;
    std::string shown;
  } cases[] = {
      {"japanese", "/home/ユーザー/畑", "/home/ユーザー/畑"},
      {"a line break and an escape", "/tmp/a\nb\x1b[31m", "/tmp/a\\x0Ab\\x1B[31m"},
      {"bytes that are not UTF-8", "/tmp/\xff\xe3\x83", "/tmp/\\xFF\\xE3\\x83"},
      {"as long as a path can be", longest, longest},
      {"longer", longest + "b", longest + "..."},
  };
  DataFileResult failed;
  failed.ok = false;
  failed.cause = "it is a directory, not a regular file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    ReportDataFileResult(c.folder, "system", "the settings were not saved", failed);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "hatakebuster: " + c.shown +
                  "/system: the settings were not saved: it is a directory, not a regular file\n");
  }
}

TEST_F(DataFileTest, EverySaveReplacesTheWholeFileAndLeavesNothingBeside) {
  // Each save in turn, shorter and longer tables alike: the file holds the
  // latest values, and only the two files are in the folder.
  const std::int32_t firsts[] = {500, 90, -3, 2000000000};
  const Settings settings[] = {{100, 100, 0}, {0, 55, 2}, {-5, 150, 7}, {30, 40, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("save " + std::to_string(i + 1));
    ASSERT_TRUE(WriteRecordFile(Table(firsts[i]), Dir()));
    ASSERT_TRUE(WriteSettingsFile(settings[i], Dir()));
    const std::int32_t f = firsts[i];
    EXPECT_EQ(ReadBytes(Path("破壊録")),
              LittleEndian({f, f - 1, f - 2, f - 3, f - 4, f - 5, f - 6, f - 7, f - 8, f - 9}));
    EXPECT_EQ(ReadBytes(Path("system")),
              LittleEndian({settings[i].seVolume, settings[i].bgmVolume, settings[i].seSet}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"system", "破壊録"}));

    HighScoreTable table;
    ASSERT_TRUE(ReadRecordFile(table, Dir()));
    EXPECT_EQ(table.highScores[0], f);
    EXPECT_EQ(table.highScores[9], f - 9);
  }
}

TEST_F(DataFileTest, ASaveGoesIntoAFolderWithAJapaneseName) {
  const char* const kFolder = "セーブ先フォルダ";
  const fs::path folder = Path(kFolder);
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string gameFolder = Dir() + "/" + kFolder;
  Settings settings;
  settings.seVolume = 35;
  settings.seSet = 2;
  ASSERT_TRUE(WriteRecordFile(Table(500), gameFolder));
  ASSERT_TRUE(WriteSettingsFile(settings, gameFolder));

  // The names on the disk are the game's, as UTF-8.
  EXPECT_EQ(Entries(), std::vector<std::string>{kFolder});
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"system", "破壊録"}));
  EXPECT_EQ(ReadBytes(folder / testing::Utf8Path("破壊録")), newTable);
  EXPECT_EQ(ReadBytes(folder / "system"), LittleEndian({35, 100, 2}));

  HighScoreTable table;
  ASSERT_TRUE(ReadRecordFile(table, gameFolder));
  EXPECT_EQ(std::vector<std::int32_t>(table.highScores, table.highScores + 10),
            (std::vector<std::int32_t>{500, 499, 498, 497, 496, 495, 494, 493, 492, 491}));
  Settings read;
  ASSERT_TRUE(ReadSettingsFile(read, gameFolder));
  EXPECT_EQ(read.seVolume, 35);
  EXPECT_EQ(read.bgmVolume, 100);
  EXPECT_EQ(read.seSet, 2);
}

TEST_F(DataFileTest, OnlyTheGamesOwnMarkedLeftoversAreRemoved) {
  struct Entry {
    const char* name;
    std::size_t bytes;
    bool removed;
  };
  const Entry entries[] = {
      {".破壊録.hb-tmp-aB3dE9", 40, true},    // a save cut short after writing
      {".破壊録.hb-tmp-qwerty", 0, true},     // ... or before
      {".破壊録.hb-tmp-ZZZZZ9", 4000, true},  // whatever its size
      // The player's own copies beside the table, whatever their names.
      {"破壊録.202412", 40, false},
      {"破壊録.Backup", 40, false},
      {"破壊録.old001", 40, false},
      // What earlier versions named their temporary files: it cannot be
      // told from a copy, so it stays.
      {".破壊録.aB3dE9", 40, false},
      {"破壊録.Q1w2E3", 12, false},
      {".破壊録.hb-tmp-aB3dE9x", 0, false},
      {".破壊録.hb-tmp-aB3dE", 0, false},
      {"破壊録.hb-tmp-aB3dE9", 0, false},    // not hidden: not one of ours
      {".system.hb-tmp-aB3dE9", 12, false},  // another file's
  };
  for (const Entry& e : entries) WriteBytes(Path(e.name), std::vector<std::uint8_t>(e.bytes, 1));
  fs::create_directory(Path(".破壊録.hb-tmp-Dir123"));

  // A save removes nothing: it never looks through its folder.
  ASSERT_TRUE(WriteRecordFile(Table(500), Dir()));
  std::vector<std::string> all = {".破壊録.hb-tmp-Dir123", "破壊録"};
  for (const Entry& e : entries) all.push_back(e.name);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(Entries(), all);

  // Start-up does, once.
  RemoveLeftovers(Dir().c_str(), "破壊録");
  std::vector<std::string> kept = {".破壊録.hb-tmp-Dir123", "破壊録"};
  for (const Entry& e : entries) {
    if (!e.removed) kept.push_back(e.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Entries(), kept);
  EXPECT_EQ(ReadBytes(Path("破壊録")), newTable);
}

TEST(LeftoverNames, AreTheMarkedTemporaryNamesOfThatFileOnly) {
  struct Case {
    const char* entry;
    bool leftover;
  };
  const Case cases[] = {
      {".system.hb-tmp-abc123", true},   {".system.hb-tmp-ABCDEF", true},
      {".system.hb-tmp-a1B2c3", true},   {"system.hb-tmp-abc123", false},
      {".system.abc123", false},         {"system.A1B2C3", false},
      {"system.backup", false},          {"system", false},
      {".system.hb-tmp-", false},        {".system.hb-tmp-abc12", false},
      {".system.hb-tmp-abc1234", false}, {".system.hb-tmp-abc-12", false},
      {".xsystem.hb-tmp-abc123", false}, {".system2.hb-tmp-abc123", false},
      {"..system.hb-tmp-abc123", false}, {".system.hb-tmp-abc12é", false},
      {".system.HB-TMP-abc123", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLeftoverName(c.entry, "system"), c.leftover) << c.entry;
}

}  // namespace
}  // namespace hb
