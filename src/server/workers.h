// The workers that verify submitted runs: each claims the oldest pending
// run, judges it with a verifier process of its own and records the verdict.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/storage.h"
#include "server/verifier.h"

namespace hb::server {

// The server's clock in milliseconds since 1970.
using Clock = std::function<std::int64_t()>;

struct WorkerConfig {
  int workers = 1;  // verification threads in this process
  // How long a claim holds before another worker may take the run: a
  // worker renews it while it judges, so this is how soon the run of a
  // worker that died is taken again.
  std::int64_t leaseMs = 10000;
  // A run that our fault left unjudged is tried again after retryMs, twice
  // that, and so on up to retryCapMs, and is rejected after maxAttempts.
  int maxAttempts = 8;
  std::int64_t retryMs = 2000;
  std::int64_t retryCapMs = 60000;
  VerifierOptions verifier;
};

// Claims and judges runs until `stop`, waiting on `wait` when there are none.
// A run that could not be judged through a fault of ours is given back, to
// be tried again later (with a fresh verifier).
void WorkLoop(Storage& storage, const WorkerConfig& config, const Clock& clock,
              const std::atomic<bool>& stop, int number, const std::function<void()>& wait);

// The workers of a server process that also answers requests: config.workers
// threads of WorkLoop, woken when a run arrives, and every half second
// besides (a run whose lease ran out, or whose retry time came, is
// announced by nobody).
class WorkerPool {
 public:
  WorkerPool(Storage& storage, const WorkerConfig& config, const Clock& clock)
      : storage_(storage), config_(config), clock_(clock) {}
  ~WorkerPool() { Stop(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Start();
  // A run arrived: one waiting worker claims it.
  void Wake() { arrived_.notify_one(); }
  // Asks every worker to stop and waits until they have (a verification
  // under way finishes first).
  void Stop();

 private:
  Storage& storage_;
  const WorkerConfig& config_;
  const Clock& clock_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::atomic<bool> stopping_{false};
};

// Runs verification workers only, against a shared database (PostgreSQL),
// until `stop` becomes true.
void RunWorkers(Storage& storage, const WorkerConfig& config, const Clock& clock,
                const std::atomic<bool>& stop);

}  // namespace hb::server
