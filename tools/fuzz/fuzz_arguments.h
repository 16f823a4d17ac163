// What the command-line fuzz targets share: the input as the words of a
// command line (separated by NUL bytes, after the program's name), and a
// check that stops the fuzzer where a rule breaks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace hb::fuzz {

inline void Require(bool holds) {
  if (!holds) std::abort();
}

struct FuzzArguments {
  FuzzArguments(const char* program, const std::uint8_t* data, std::size_t size) {
    words.emplace_back(program);
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0) {
        words.push_back(word);
        word.clear();
      } else {
        word += static_cast<char>(data[i]);
      }
    }
    words.push_back(word);
    for (const std::string& w : words) argv.push_back(w.c_str());
  }
  int argc() const { return static_cast<int>(argv.size()); }

  std::vector<std::string> words;
  std::vector<const char*> argv;
};

}  // namespace hb::fuzz
