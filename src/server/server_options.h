// The server's command line: a table of options read into ServerOptions,
// or a one-line message for the first option it cannot take.
#pragma once

#include <cstdint>
#include <string>

#include "server/log.h"
#include "server/score_server.h"

namespace hb::server {

struct ServerOptions {
  std::string db = "scores.sqlite";
  std::string listen = "127.0.0.1:8080";  // HOST:PORT, read into config.host and config.port
  std::string clockOffsetFile;            // tests only: seconds to add to the clock
  bool workerOnly = false;
  bool listenGiven = false;  // with --worker-only: serve the monitoring routes there
  std::int64_t dbWaitMs = 60000;
  LogFormat logFormat = LogFormat::Text;
  ServerConfig config;
};

// What --help prints.
extern const char kServerUsage[];

enum class ServerCommand { kServe, kHelp, kBad };

// Reads argv[1..argc-1] into `options`, which holds the defaults on entry
// (the verifier's program among them). The options are taken in order:
// --help answers kHelp when it comes before any bad option; kBad leaves
// the message (without the program's name) in `error`.
ServerCommand ParseServerOptions(int argc, const char* const* argv, ServerOptions& options,
                                 std::string& error);

}  // namespace hb::server
