// The files of Windows: the user's data folder (%APPDATA%), where a path's
// drive or share ends, and the program's own folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "support/scratch_dir.h"
#include "system/files.h"

namespace hb {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace hb
