// The command line: the full-screen answer and the engineers' options for
// recording, replaying and inspecting runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "media/media.h"

namespace hb {

struct Screenshot {
  std::int32_t frame = 0;
  std::string path;
};

struct CommandLine {
  bool help = false;
  FullScreenAnswer answer = FullScreenAnswer::Ask;
  std::string recordPath;
  std::string replayPath;
  bool verify = false;  // --verify: --replay, --headless and --stats, never drawing
  bool hasSeed = false;
  std::uint32_t seed = 0;
  bool headless = false;
  bool stats = false;
  std::string tracePath;
  std::vector<Screenshot> screenshots;
  bool dataHome = false;  // --data-home: the saved files in the user's data folder
  ScaleMode scaleMode = ScaleMode::Integer;
  std::string frameLogPath;   // --frame-log: a line for every frame shown
  std::string onlineUrl;      // --online: the score server
  std::string onlineName;     // --name: the player's name on it
  bool daily = false;         // --daily: the day's challenge on that server
  std::string race;           // --race: best, leader or a run's number; empty for none
  bool link = false;          // --link: a one-time code for another device, no game
  std::string linkCode;       // --code: the name a code gives, for this machine, no game
  bool replaceToken = false;  // --replace: --code may replace a token kept for another
};

// The text --help prints.
std::string Usage();

// False with a message naming the fault in `error`.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error);

}  // namespace hb
