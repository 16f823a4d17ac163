// libFuzzer target: the command line. The input is the arguments, separated
// by NUL bytes. Parsing ends with a command line that keeps its own rules or
// a one-line message of readable length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = {"hatakebuster"};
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
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());

  hb::CommandLine line;
  std::string error;
  if (!hb::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error)) {
    Require(!error.empty() && error.size() < 400);
    for (const char c : error) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    return 0;
  }
  if (line.verify) Require(line.headless && line.stats && line.screenshots.empty());
  Require(!(line.hasSeed && !line.replayPath.empty()));
  for (const hb::Screenshot& shot : line.screenshots)
    Require(shot.frame >= 0 && !shot.path.empty());
  return 0;
}
