// libFuzzer target: the score server's command line. The input is the
// arguments, separated by NUL bytes. Parsing ends with options inside their
// bounds or a message of bounded length (what was given is quoted, at most
// 100 bytes of it).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_arguments.h"
#include "server/server_options.h"

using hb::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hb::fuzz::FuzzArguments args("hatakebuster-server", data, size);

  hb::server::ServerOptions options;
  std::string error;
  const hb::server::ServerCommand command =
      hb::server::ParseServerOptions(args.argc(), args.argv.data(), options, error);
  if (command == hb::server::ServerCommand::kBad) {
    // An option named in full is one the table knows, or one without a
    // value: at most the longest word given, and 100 bytes of a value.
    std::size_t longest = 0;
    for (const std::string& w : args.words) longest = std::max(longest, w.size());
    Require(!error.empty() && error.size() <= longest + 200);
    return 0;
  }
  Require(error.empty());
  const hb::server::ServerConfig& c = options.config;
  Require(c.port >= 0 && c.port <= 65535);
  Require(c.workers >= 0 && c.workers <= 64 && c.threads >= 1 && c.threads <= 1024);
  Require(c.leaseMs >= 1000 && options.dbWaitMs >= 0 && c.ticketAgeMs >= 0);
  Require(c.verifier.cpuSeconds >= 1 && c.verifier.wallSeconds > c.verifier.cpuSeconds);
  Require(c.http.maxConnections >= 1 && c.http.maxConnectionsPerAddress >= 1);
  Require(c.http.requestTimeout.count() >= 1 && c.http.idleTimeout.count() >= 1);
  return 0;
}
