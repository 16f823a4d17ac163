// hatakebuster-server: the online score table, whose every row the server
// has verified by replaying the run itself.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "server/log.h"
#include "server/request_bodies.h"
#include "server/score_server.h"
#include "server/storage.h"
#include "server/verifier.h"
#include "server/workers.h"

namespace {

using namespace hb::server;

const char kUsage[] =
    "usage: hatakebuster-server [options]\n"
    "  --db WHERE             an SQLite file (default scores.sqlite) or postgresql://...\n"
    "  --listen HOST:PORT     the address to serve plain HTTP on (default 127.0.0.1:8080;\n"
    "                         port 0 picks a free one and prints it)\n"
    "  --workers N            verification workers in this process (default 1)\n"
    "  --worker-only          serve nothing: only verify runs of the shared database\n"
    "  --web-root DIR         also serve the browser build from DIR under /web/\n"
    "  --slack SECONDS        how much longer than its play a run may take to arrive (default 30)\n"
    "  --rate N               requests a minute per address and per player (default 60; 0: no "
    "limit)\n"
    "  --cpu-limit SECONDS    CPU time for one verification (default 5)\n"
    "  --lease SECONDS        how long a worker's claim on a run holds unrenewed: how soon\n"
    "                         another worker takes the run of one that died (default 10)\n"
    "  --db-wait SECONDS      at start-up, how long to wait for a PostgreSQL server that does\n"
    "                         not answer yet (default 60; 0: not at all)\n"
    "  --threads N            threads answering requests (default 32)\n"
    "  --max-connections N    open connections in all (default 4096, fewer if the\n"
    "                         open-files limit is lower)\n"
    "  --max-per-address N    open connections from one address (default 64)\n"
    "  --max-idle N           kept-alive connections waiting for a request (default 1024)\n"
    "  --request-timeout S    seconds from a request's first byte to its last (default 10)\n"
    "  --idle-timeout S       seconds a connection may wait for its next request (default 5)\n"
    "  --clock-offset-file F  for tests: add the whole seconds written in F to the clock\n"
    "  --verifier PROGRAM     for tests: the program that judges runs (default: this one)\n"
    "  --ticket-age SECONDS   for tests: tickets are issued as if SECONDS ago, so that a\n"
    "                         headless game's round arrives as late as one played in real time\n";

bool Whole(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  return ParseId(text, value) && value >= low && value <= high;
}

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "hatakebuster-server";
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--verify-child") return RunVerifierChild();
  std::signal(SIGPIPE, SIG_IGN);

  std::string db = "scores.sqlite";
  std::string listen = "127.0.0.1:8080";
  std::string clockOffsetFile;
  bool workerOnly = false;
  std::int64_t dbWaitMs = 60000;
  ServerConfig config;
  config.verifier.program = SelfPath();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--worker-only") {
      workerOnly = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "hatakebuster-server: %s needs a value (see --help)\n", option.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    std::int64_t number = 0;
    auto bad = [&] {
      std::fprintf(stderr, "hatakebuster-server: %s: bad value \"%s\"\n", option.c_str(),
                   value.substr(0, 100).c_str());
      return 2;
    };
    if (option == "--db") {
      db = value;
    } else if (option == "--listen") {
      listen = value;
    } else if (option == "--workers") {
      if (!Whole(value, 0, 64, number)) return bad();
      config.workers = static_cast<int>(number);
    } else if (option == "--web-root") {
      config.webRoot = value;
    } else if (option == "--slack") {
      if (!Whole(value, 0, 86400, number)) return bad();
      config.verifier.slackMs = number * 1000;
    } else if (option == "--rate") {
      if (!Whole(value, 0, 1000000, number)) return bad();
      config.ratePerMinute = static_cast<double>(number);
    } else if (option == "--cpu-limit") {
      if (!Whole(value, 1, 3600, number)) return bad();
      config.verifier.cpuSeconds = static_cast<double>(number);
      config.verifier.wallSeconds = static_cast<double>(number) * 4 + 5;
    } else if (option == "--lease") {
      if (!Whole(value, 1, 86400, number)) return bad();
      config.leaseMs = number * 1000;
    } else if (option == "--db-wait") {
      if (!Whole(value, 0, 86400, number)) return bad();
      dbWaitMs = number * 1000;
    } else if (option == "--threads") {
      if (!Whole(value, 1, 1024, number)) return bad();
      config.threads = static_cast<int>(number);
    } else if (option == "--max-connections") {
      if (!Whole(value, 1, 1000000, number)) return bad();
      config.http.maxConnections = static_cast<int>(number);
    } else if (option == "--max-per-address") {
      if (!Whole(value, 1, 1000000, number)) return bad();
      config.http.maxConnectionsPerAddress = static_cast<int>(number);
    } else if (option == "--max-idle") {
      if (!Whole(value, 0, 1000000, number)) return bad();
      config.http.maxIdleConnections = static_cast<int>(number);
    } else if (option == "--request-timeout") {
      if (!Whole(value, 1, 3600, number)) return bad();
      config.http.requestTimeout = std::chrono::seconds(number);
    } else if (option == "--idle-timeout") {
      if (!Whole(value, 1, 3600, number)) return bad();
      config.http.idleTimeout = std::chrono::seconds(number);
    } else if (option == "--clock-offset-file") {
      clockOffsetFile = value;
    } else if (option == "--ticket-age") {
      if (!Whole(value, 0, 86400, number)) return bad();
      config.ticketAgeMs = number * 1000;
    } else if (option == "--verifier") {
      config.verifier.program = value;
    } else {
      std::fprintf(stderr, "hatakebuster-server: unknown option %s (see --help)\n",
                   option.substr(0, 100).c_str());
      return 2;
    }
  }
  const std::size_t colon = listen.rfind(':');
  std::int64_t port = 0;
  if (colon == std::string::npos || !Whole(listen.substr(colon + 1), 0, 65535, port)) {
    std::fprintf(stderr, "hatakebuster-server: --listen: expected HOST:PORT, not \"%s\"\n",
                 listen.substr(0, 100).c_str());
    return 2;
  }
  config.host = listen.substr(0, colon);
  config.port = static_cast<int>(port);

  Clock clock = [clockOffsetFile] {
    std::int64_t offset = 0;
    if (!clockOffsetFile.empty()) {
      std::ifstream file(clockOffsetFile);
      file >> offset;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           offset * 1000;
  };

  std::unique_ptr<Storage> storage;
  try {
    storage = OpenStorageWaiting(db, dbWaitMs);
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
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  if (workerOnly) {
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      stop = true;
    });
    waiter.detach();
    LogLine("verifying runs of %s with %d worker(s)", db.c_str(), std::max(1, config.workers));
    RunWorkers(*storage, config, clock, stop);
    return 0;
  }

  ScoreServer server(*storage, config, clock);
  std::string error;
  if (!server.Bind(error)) {
    std::fprintf(stderr, "hatakebuster-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on http://%s:%d/\n", config.host.c_str(), server.port());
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
