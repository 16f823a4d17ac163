// The record file "破壊録", the settings file "system" and how they are
// written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "game/services.h"
#include "media/null_media.h"
#include "save/record_file.h"
#include "save/settings_file.h"
#include "system/files.h"

namespace hb {
namespace {

namespace fs = std::filesystem;

using SavedFilesTest = testing::DataFileTest;
using testing::LittleEndian;

// The record file is ten 32-bit entries, 40 bytes. The reader takes each whole entry the file
// holds; entries past its end keep the value the table had, which is 0 in a fresh table. Values
// are taken as they are: a list out of order or holding INT32_MIN is neither sorted nor clamped.
TEST_F(SavedFilesTest, RecordFileReadsWhatItCoversAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> table;
  };
  std::vector<std::uint8_t> full = LittleEndian({900, 800, 800, 700, 600, 500, 400, 300, 200, -1});
  std::vector<std::uint8_t> longer = full;
  // 47 bytes in all: what follows byte 40 must not disturb the ten entries.
  longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7});
  // Nine bytes, two entries and one stray byte. The third entry is expected to be 0, not 0x7F, so
  // a cut-off entry is dropped whole.
  std::vector<std::uint8_t> incomplete = LittleEndian({5, 6});
  incomplete.push_back(0x7F);
  const Case cases[] = {
      {"full", full, {900, 800, 800, 700, 600, 500, 400, 300, 200, -1}},
      {"over-long", longer, {900, 800, 800, 700, 600, 500, 400, 300, 200, -1}},
      {"12 bytes", LittleEndian({3, 2, 1}), {3, 2, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"incomplete last entry", incomplete, {5, 6, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"out of order", LittleEndian({1, 50, INT32_MIN}), {1, 50, INT32_MIN, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Path("破壊録"), c.bytes);
    // A new table for each case, so the zeros after a short file can't be left over from the case
    // before.
    HighScoreTable table;
    ReadRecordFile(table, Dir());
    EXPECT_EQ(std::vector<std::int32_t>(table.highScores, table.highScores + 10), c.table);
  }
  // The loop's last case left a file behind; without it the read must leave the ten zeros alone.
  fs::remove(Path("破壊録"));
  HighScoreTable table;
  ReadRecordFile(table, Dir());
  EXPECT_EQ(std::vector<std::int32_t>(table.highScores, table.highScores + 10),
            std::vector<std::int32_t>(10, 0));
}

// The file holds seVolume, bgmVolume and seSet, four bytes each. A field the file doesn't fully
// cover keeps its default, 100 for bgmVolume and 0 for seSet, and values out of range are loaded
// unclamped.
TEST_F(SavedFilesTest, SettingsFileReadsWhatItCoversAndKeepsTheDefaults) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Settings expected;
  };
  auto withTail = LittleEndian({40, 0, 2, 99});
  // Five bytes: 55 is complete, but the 1 is only the first byte of bgmVolume, which therefore
  // stays 100.
  auto partial = LittleEndian({55});
  partial.push_back(1);
  const Case cases[] = {
      {"40, 0, 2", LittleEndian({40, 0, 2}), {40, 0, 2}},
      {"4 bytes", LittleEndian({55}), {55, 100, 0}},
      {"5 bytes", partial, {55, 100, 0}},
      {"over-long", withTail, {40, 0, 2}},
      {"out of range kept", LittleEndian({150, -5, 7}), {150, -5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Path("system"), c.bytes);
    Settings settings;
    ReadSettingsFile(settings, Dir());
    EXPECT_EQ(settings.seVolume, c.expected.seVolume);
    EXPECT_EQ(settings.bgmVolume, c.expected.bgmVolume);
    EXPECT_EQ(settings.seSet, c.expected.seSet);
  }
}

// Comparing whole byte vectors checks size, order and encoding at once: 40 bytes for the record
// and 12 for the settings, with -2 stored as FE FF FF FF.
TEST_F(SavedFilesTest, FilesAreWrittenLittleEndianWithTheirExactSizes) {
  HighScoreTable table;
  table.highScores[0] = 4250;
  table.highScores[9] = -2;
  ASSERT_TRUE(WriteRecordFile(table, Dir()));
  EXPECT_EQ(ReadBytes(Path("破壊録")), LittleEndian({4250, 0, 0, 0, 0, 0, 0, 0, 0, -2}));

  ASSERT_TRUE(WriteSettingsFile(Settings{30, 40, 1}, Dir()));
  EXPECT_EQ(ReadBytes(Path("system")), LittleEndian({30, 40, 1}));
  // Nothing but the two files is left behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"system", "破壊録"}));
  // Only the owner's read bit is checked; the mask leaves the other permissions open.
  EXPECT_EQ(fs::status(dir / "system").permissions() & fs::perms::owner_read,
            fs::perms::owner_read);
}

TEST_F(SavedFilesTest, AnUnwritablePlaceLosesOnlyThatWriteAndIsNotTraced) {
  // The entry inside keeps the directory from being empty, as an empty one could simply be removed
  // to make room for the file.
  fs::create_directories(dir / "system" / "in-the-way");  // a directory where the file goes
  NullMedia media;
  Services io(media);
  io.saveDir = Dir();
  const std::string tracePath = Dir() + "/trace";
  // The trace lies in the save folder too, which is why "trace" is among the entries expected
  // below. Frame 12 is the number its line starts with.
  io.trace.file = OpenFile(tracePath.c_str(), "w");
  io.trace.frame = 12;
  WriteSettingsFile(io, Settings{});
  HighScoreTable unsaved;
  // Even a score of 0 on an empty table is written and traced, which shows that the failed
  // settings write doesn't stop the next save.
  SaveHighScore(io, unsaved, 0);
  // Closing flushes the buffered lines so they can be read back; the pointer is then cleared so
  // that io no longer holds a closed file.
  std::fclose(io.trace.file);
  io.trace.file = nullptr;
  std::ifstream in(Path("trace"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, std::vector<std::string>{"12 save record"});
  EXPECT_TRUE(fs::is_directory(dir / "system"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"system", "trace", "破壊録"}));

  HighScoreTable table;
  EXPECT_FALSE(WriteRecordFile(table, Dir() + "/no-such-dir"));
}

// A score ends up as many times as in the table that has it more often: 800 twice against once
// gives two, 100 once against twice gives two. The result is sorted downwards and cut to ten,
// unless both tables are the same.
TEST(HighScoreTable, MergeKeepsTheScoresOfBothTablesCountingRepeats) {
  using Scores = std::vector<std::int32_t>;
  struct Case {
    const char* what;
    Scores mine, saved, after;
  };
  // In the last case nine zeros and the 3 already fill the ten places, so -7 drops out.
  const Case cases[] = {
      {"the same table is left as it is, even out of order",
       {50, 5, 500, 0, 0, 0, 0, 0, 0, 0},
       {50, 5, 500, 0, 0, 0, 0, 0, 0, 0},
       {50, 5, 500, 0, 0, 0, 0, 0, 0, 0}},
      {"another game's score comes in",
       {900, 100, 0, 0, 0, 0, 0, 0, 0, 0},
       {900, 500, 100, 0, 0, 0, 0, 0, 0, 0},
       {900, 500, 100, 0, 0, 0, 0, 0, 0, 0}},
      {"each side's own scores are kept, repeats counted",
       {800, 800, 100, 0, 0, 0, 0, 0, 0, 0},
       {800, 300, 100, 100, 0, 0, 0, 0, 0, 0},
       {800, 800, 300, 100, 100, 0, 0, 0, 0, 0}},
      {"only the ten best stay",
       {100, 90, 80, 70, 60, 50, 40, 30, 20, 10},
       {95, 85, 75, 65, 55, 45, 35, 25, 15, 5},
       {100, 95, 90, 85, 80, 75, 70, 65, 60, 55}},
      {"negative scores sort too",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, -7},
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HighScoreTable table;
    // Each list must have exactly ten scores, since the copy doesn't check the size of the array.
    std::copy(c.mine.begin(), c.mine.end(), table.highScores);
    std::int32_t saved[kHighScoreCount];
    std::copy(c.saved.begin(), c.saved.end(), saved);
    MergeHighScores(table, saved);
    EXPECT_EQ(Scores(table.highScores, table.highScores + kHighScoreCount), c.after);
  }
}

TEST_F(SavedFilesTest, ASaveKeepsTheScoreAnotherGameSavedMeanwhile) {
  NullMedia media;
  Services io(media);
  io.saveDir = Dir();
  HighScoreTable table;
  ReadRecordFile(io, table);  // none yet: ten zeros
  // Another game in the same folder ends its round first.
  HighScoreTable other;
  other.highScores[0] = 2153;
  ASSERT_TRUE(WriteRecordFile(other, Dir()));

  // The table in memory still holds only zeros, so 2153 can come only from the save reading the
  // file again and merging it before 2236 goes in.
  SaveHighScore(io, table, 2236);
  const std::vector<std::int32_t> both = {2236, 2153, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::int32_t>(table.highScores, table.highScores + 10), both);
  EXPECT_EQ(table.newRankIndex, 0);
  HighScoreTable saved;
  ASSERT_TRUE(ReadRecordFile(saved, Dir()));
  EXPECT_EQ(std::vector<std::int32_t>(saved.highScores, saved.highScores + 10), both);

  // A verification keeps no files: the table is its own, and nothing is
  // read or written.
  Services verify(media);
  // The same folder as above, so dataFiles alone keeps this run away from the file.
  verify.saveDir = Dir();
  verify.dataFiles = false;
  HighScoreTable fresh;
  ReadRecordFile(verify, fresh);
  SaveHighScore(verify, fresh, 10);
  EXPECT_EQ(fresh.highScores[0], 10);
  // A 0 here shows that neither the read nor the save brought in 2236 or 2153.
  EXPECT_EQ(fresh.highScores[1], 0);
  ASSERT_TRUE(ReadRecordFile(saved, Dir()));
  EXPECT_EQ(std::vector<std::int32_t>(saved.highScores, saved.highScores + 10), both);
}

// The score goes in before the first entry that isn't above it, the rest move down one and the
// last falls off. newRankIndex gets its place, or -1 if every entry is higher. The table is never
// sorted: 20 lands ahead of 5 although 500 stands further down.
TEST(HighScoreTable, InsertKeepsTheTableInOrderWithTiesAbove) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> before;
    std::int32_t score;
    std::int32_t rank;
    std::vector<std::int32_t> after;
  };
  const Case cases[] = {
      {"zeros and 0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"tie goes above",
       {900, 800, 800, 700, 600, 500, 400, 300, 200, 100},
       800,
       1,
       {900, 800, 800, 800, 700, 600, 500, 400, 300, 200}},
      {"below the last",
       {900, 800, 800, 700, 600, 500, 400, 300, 200, 100},
       99,
       -1,
       {900, 800, 800, 700, 600, 500, 400, 300, 200, 100}},
      {"equal to the last",
       {900, 800, 800, 700, 600, 500, 400, 300, 200, 100},
       100,
       9,
       {900, 800, 800, 700, 600, 500, 400, 300, 200, 100}},
      {"unordered table: first entry not above",
       {50, 5, 500, 0, 0, 0, 0, 0, 0, 0},
       20,
       1,
       {50, 20, 5, 500, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HighScoreTable table;
    std::copy(c.before.begin(), c.before.end(), table.highScores);
    InsertHighScore(table, c.score);
    // The rank needs its own check: 100 replacing an equal last entry leaves the same table as 99
    // being turned away, but gives 9 instead of -1.
    EXPECT_EQ(table.newRankIndex, c.rank);
    EXPECT_EQ(std::vector<std::int32_t>(table.highScores, table.highScores + 10), c.after);
  }
}

}  // namespace
}  // namespace hb
