// hatakebuster-server: the online score table, whose every row the server
// has verified by replaying the run itself.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "server/admin.h"
#include "server/backup.h"
#include "server/log.h"
#include "server/score_server.h"
#include "server/server_options.h"
#include "server/storage.h"
#include "server/verifier.h"
#include "server/workers.h"

namespace {

using namespace hb::server;

// Chooses from the command line what this process becomes: a verifier child, an admin or backup
// command, the score server, or a bare worker loop. SelfPath finds the running executable, which
// main sets as the verifier's program, so the server can start itself again with --verify-child.
// The readlink call writes no terminating zero, hence the string built from its length. The
// serving modes open the storage first, then block the stop signals, and only then start threads.
std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "hatakebuster-server";
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--verify-child") return RunVerifierChild();
  // The subcommand's own name becomes its argv[0].
  if (argc >= 2 && std::string(argv[1]) == "admin") return RunAdmin(argc - 1, argv + 1);
  if (argc >= 2 && std::string(argv[1]) == "backup") return RunBackupCommand(argc - 1, argv + 1);
  // Writing to a closed connection then returns an error; by default the signal would end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  ServerOptions options;
  options.config.verifier.program = SelfPath();
  std::string bad;
  switch (ParseServerOptions(argc, argv, options, bad)) {
    case ServerCommand::kHelp:
      std::fputs(kServerUsage, stdout);
      return 0;
    case ServerCommand::kBad:
      std::fprintf(stderr, "hatakebuster-server: %s\n", bad.c_str());
      return 2;
    case ServerCommand::kServe:
      break;
  }
  SetLogFormat(options.logFormat);
  const ServerConfig& config = options.config;
  const std::string& db = options.db;

  // The offset file is read again at each call, so changing it moves the time of a running server.
  // It holds seconds: 3600 puts the clock an hour ahead. A file that cannot be opened leaves the
  // offset at 0.
  Clock clock = [offsetFile = options.clockOffsetFile] {
    std::int64_t offset = 0;
    if (!offsetFile.empty()) {
      std::ifstream file(offsetFile);
      file >> offset;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           offset * 1000;
  };

  std::unique_ptr<Storage> storage;
  try {
    storage = OpenStorageWaiting(db, options.dbWaitMs);
  } catch (const std::exception& e) {
    LogLine("%s", e.what());
    return 1;
  }

  // SIGINT and SIGTERM end the server: requests under way and verifications
  // finish, and a run claimed but not judged is judged by the next worker.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit this mask, so it must be set before those below start. Otherwise a signal
  // could reach a thread that does not block it and end the process at once, instead of waiting
  // for sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  ServerConfig serverConfig = config;
  if (options.workerOnly && options.listenGiven) {
    // Verifying, with the monitoring routes on its own port.
    serverConfig.monitorOnly = true;
    // At least one worker, even with --workers 0, as this process is there to verify.
    serverConfig.workers = std::max(1, config.workers);
  } else if (options.workerOnly) {
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      stop = true;
    });
    waiter.detach();
    RunWorkers(*storage, config, clock, stop);
    return 0;
  }

  ScoreServer server(*storage, serverConfig, clock);
  std::string error;
  if (!server.Bind(error)) {
    std::fprintf(stderr, "hatakebuster-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on http://%s:%d/\n", config.host.c_str(), server.port());
  // When stdout is a pipe, the line would otherwise sit in the buffer, and a reader waiting for
  // the port would not see it.
  std::fflush(stdout);
  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  server.Serve();
  server.Stop();
  waiter.detach();
  return 0;
}
