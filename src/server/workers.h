// The workers that verify submitted runs: each claims the oldest pending
// run, judges it with a verifier process of its own and records the verdict.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "server/storage.h"
#include "server/verifier.h"

namespace hb::server {

// The server's clock in milliseconds since 1970.
using Clock = std::function<std::int64_t()>;

struct WorkerConfig {
  int workers = 1;               // verification threads in this process
  std::int64_t leaseMs = 60000;  // how long a claim holds before another worker may take the run
  VerifierOptions verifier;
};

// Claims and judges runs until `stop`, waiting on `wait` when there are none.
void WorkLoop(Storage& storage, const WorkerConfig& config, const Clock& clock,
              const std::atomic<bool>& stop, int number, const std::function<void()>& wait);

// Runs verification workers only, against a shared database (PostgreSQL),
// until `stop` becomes true.
void RunWorkers(Storage& storage, const WorkerConfig& config, const Clock& clock,
                const std::atomic<bool>& stop);

}  // namespace hb::server
