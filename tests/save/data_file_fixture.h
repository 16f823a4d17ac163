// A scratch folder for the tests of the data files, with the bytes of two
// high-score tables and ways to write, read and list files by UTF-8 name.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "game/saved_data.h"
#include "game/services.h"
#include "media/null_media.h"
#include "save/record_file.h"
#include "save/settings_file.h"
#include "support/scratch_dir.h"

namespace hb::testing {

inline std::vector<std::uint8_t> LittleEndian(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : values) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  }
  return bytes;
}

// The lines of a text, without their '\n'.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class DataFileTest : public ::testing::Test {
 protected:
  // A file of the scratch folder by its UTF-8 name.
  std::filesystem::path Path(const std::string& name) const { return dir / Utf8Path(name); }
  static void WriteBytes(const std::filesystem::path& path,
                         const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in a folder as UTF-8, sorted.
  static std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(Utf8String(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Entries() const { return Entries(dir); }
  // The folder as the game takes it.
  std::string Dir() const { return scratch.Path(); }
  static HighScoreTable Table(std::int32_t first) {
    HighScoreTable table;
    for (int i = 0; i < kHighScoreCount; ++i) table.highScores[i] = first - i;
    return table;
  }

  // With something other than a regular file in the place of 破壊録: it is
  // neither read (the values in hand are kept) nor replaced, for `cause`.
  void ExpectRecordNeitherReadNorReplaced(const char* cause) {
    const std::filesystem::path record = Path("破壊録");
    const std::filesystem::file_type type = std::filesystem::symlink_status(record).type();

    HighScoreTable table = Table(40);
    const DataFileResult read = ReadRecordFile(table, Dir());
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.missing);
    EXPECT_STREQ(read.cause, cause);
    EXPECT_EQ(table.highScores[0], 40);

    const DataFileResult written = WriteRecordFile(Table(90), Dir());
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(std::string(written.cause).rfind(cause, 0), 0u) << written.cause;
    EXPECT_NE(std::string(written.cause).find("left as it is"), std::string::npos);
    EXPECT_EQ(std::filesystem::symlink_status(record).type(), type);
    EXPECT_EQ(Entries(), std::vector<std::string>{"破壊録"});
  }

  // What the game says on stderr when it reads both files and saves both.
  std::vector<std::string> ReportsOfReadingAndSavingBoth() const {
    NullMedia media;
    Services io(media);
    io.saveDir = Dir();
    HighScoreTable table;
    Settings settings;
    ::testing::internal::CaptureStderr();
    ReadRecordFile(io, table);
    ReadSettingsFile(io, settings);
    SaveHighScore(io, table, 0);
    WriteSettingsFile(io, settings);
    return Lines(::testing::internal::GetCapturedStderr());
  }
  // Those reports when neither file can be read or replaced, for `cause`.
  std::vector<std::string> ReportsOfNeitherReadNorSaved(const std::string& cause) const {
    const std::string record = "hatakebuster: " + Dir() + "/破壊録: ";
    const std::string system = "hatakebuster: " + Dir() + "/system: ";
    return {
        record + "not read, the high scores start empty: " + cause,
        system + "not read, the settings keep their defaults: " + cause,
        record + "the high scores were not saved: " + cause + ", and is left as it is",
        system + "the settings were not saved: " + cause + ", and is left as it is",
    };
  }

  ScratchDir scratch;
  const std::filesystem::path dir = Utf8Path(scratch.Path());
  const std::vector<std::uint8_t> newTable =
      LittleEndian({500, 499, 498, 497, 496, 495, 494, 493, 492, 491});
  const std::vector<std::uint8_t> oldTable = LittleEndian({7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
};

}  // namespace hb::testing
