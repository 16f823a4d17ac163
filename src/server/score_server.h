// The HTTP side of the score table: the JSON API under /api/v1, the
// server-rendered pages, the browser build (--web-root), and the workers
// that verify submitted runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/rate_limit.h"
#include "server/storage.h"
#include "server/workers.h"

namespace httplib {
class Server;
}

namespace hb::server {

struct ServerConfig : WorkerConfig {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string webRoot;        // the browser build, served under /web/
  double ratePerMinute = 60;  // per address and per player, for each of players, tickets, runs
  double rateBurst = 30;
  int threads = 32;              // threads answering requests
  int readTimeoutSeconds = 5;    // a client that sends nothing for this long is dropped
  std::int64_t ticketAgeMs = 0;  // tests only: tickets are issued as if this long ago
};

class ScoreServer {
 public:
  ScoreServer(Storage& storage, ServerConfig config, Clock clock);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Binds the address; false with a line in `error` when it cannot. The
  // port actually bound (for port 0) is then port().
  bool Bind(std::string& error);
  int port() const { return port_; }
  // Serves until Stop(); starts the workers first.
  void Serve();
  void Stop();

 private:
  void Routes();
  void WorkerLoop(int number);

  Storage& storage_;
  ServerConfig config_;
  Clock clock_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  RateLimiter playersByAddress_, ticketsByAddress_, ticketsByPlayer_, runsByAddress_, runsByPlayer_;
  std::vector<std::thread> workers_;
  std::mutex workMutex_;
  std::condition_variable workArrived_;
  std::atomic<bool> stopping_{false};
  std::mutex stopMutex_;
};

}  // namespace hb::server
