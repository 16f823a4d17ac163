// The files of POSIX systems: the user's data folder as the desktop defines
// it ($XDG_DATA_HOME, $HOME, the password database).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "system/files.h"

namespace hb {
namespace {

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

}  // namespace
}  // namespace hb
