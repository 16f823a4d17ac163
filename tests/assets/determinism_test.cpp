// Running the generator again gives the very same files, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "asset_files.h"
#include "support/scratch_dir.h"

namespace hb_assets_test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths are kept relative to the root so that the sets of two different folders can be compared. A
// missing folder adds nothing.
std::set<fs::path> GeneratedFiles(const fs::path& root) {
  std::set<fs::path> files;
  for (const char* dir : {"graph", "sound", "icons"}) {
    if (!fs::exists(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root));
  }
  return files;
}

TEST(Generator, SecondRunWritesIdenticalFiles) {
  const fs::path build = BuildDir();
  const fs::path tool = build / "tools" / "assetgen" / "assetgen";
  ASSERT_TRUE(fs::exists(tool));
  const hb::testing::ScratchDir scratch;
  ASSERT_FALSE(scratch.Path().empty());
  const fs::path again = scratch.Path();
  // The quotes keep spaces in either path from splitting the command; a path with a single quote
  // in it would break it.
  const std::string command = "'" + tool.string() + "' '" + again.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  const std::set<fs::path> expected = GeneratedFiles(build);
  EXPECT_EQ(GeneratedFiles(again), expected);
  // Without a lower bound, two empty sets would match and the test would pass having compared
  // nothing.
  EXPECT_GE(expected.size(), 25u);
  // Compared inside EXPECT_TRUE so that a failure prints the file's name and not the binary
  // contents of both files.
  for (const fs::path& f : expected) EXPECT_TRUE(ReadAll(build / f) == ReadAll(again / f)) << f;
}

}  // namespace
}  // namespace hb_assets_test
