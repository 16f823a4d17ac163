// libFuzzer target: the command line. The input is the arguments, separated
// by NUL bytes. Parsing ends with a command line that keeps its own rules or
// a one-line message of readable length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "fuzz_arguments.h"

using hb::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hb::fuzz::FuzzArguments args("hatakebuster", data, size);

  hb::CommandLine line;
  std::string error;
  if (!hb::ParseCommandLine(args.argc(), args.argv.data(), line, error)) {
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
