// A fresh, private folder for one test's files, removed with everything in it
// when the test is done. Its path is UTF-8, as every path the game takes is.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace hb::testing {

// A UTF-8 path as a std::filesystem::path and back. (std::filesystem's own
// narrow strings are in the machine's code page on Windows, which cannot
// hold every name.)
inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class ScratchDir {
 public:
  ScratchDir() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return;
    std::random_device entropy;
    std::uniform_int_distribution<int> letter(0, 35);
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string name = "hb_test_";
      for (int i = 0; i < 8; ++i) {
        const int n = letter(entropy);
        name += static_cast<char>(n < 10 ? '0' + n : 'a' + n - 10);
      }
      const fs::path candidate = temporary / name;
      // False when the name is taken: then another one.
      if (!fs::create_directory(candidate, error)) continue;
      fs::permissions(candidate, fs::perms::owner_all, error);
      path_ = Utf8String(candidate);
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(Utf8Path(path_), ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace hb::testing
