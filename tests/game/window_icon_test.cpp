// Where the window's icon is found: a build's beside its pictures, an
// installation's among the desktop's icons (share/icons), wherever the
// pictures themselves were installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/asset_catalogue.h"
#include "game/asset_manifest.h"
#include "support/scratch_dir.h"

namespace hb {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "png";
}

TEST(WindowIcon, TheBuildsFirstThenTheDesktopsIcons) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // below the scratch folder
    std::string found;               // below it too; "" for the build's relative path
  };
  const std::string built = kBuiltIcon;
  const std::string installed = kInstalledIcon;
  const Case cases[] = {
      {"a build", {"build/" + built}, "build/" + built},
      {"a build beside an installation",
       {"build/" + built, "usr/share/icons/" + installed},
       "build/" + built},
      {"Debian's places: games/, share/games/hatakebuster, share/icons",
       {"usr/share/games/hatakebuster/graph/x.png", "usr/share/icons/" + installed},
       "usr/share/icons/" + installed},
      {"installed under another prefix",
       {"opt/share/icons/" + installed},
       "opt/share/icons/" + installed},
      {"nowhere", {"usr/share/games/hatakebuster/graph/x.png"}, ""},
  };
  for (const Case& c : cases) {
    testing::ScratchDir scratch;
    const fs::path dir = testing::Utf8Path(scratch.Path());
    for (const std::string& file : c.files) Touch(dir / file);
    Assets assets;
    const std::string root = scratch.Path();
    assets.searchRoots = {root + "/build", root + "/usr/share/games/hatakebuster"};
    assets.iconRoots = {root + "/usr/share/icons", root + "/opt/share/icons"};
    EXPECT_EQ(FindWindowIcon(assets), c.found.empty() ? built : root + "/" + c.found) << c.what;
  }
}

}  // namespace
}  // namespace hb
