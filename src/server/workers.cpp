#include "server/workers.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace hb::server {
namespace {

std::string WorkerName(int number) {
  char host[256] = "host";
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(number);
}

}  // namespace

void WorkLoop(Storage& storage, const WorkerConfig& config, const Clock& clock,
              const std::atomic<bool>& stop, int number, const std::function<void()>& wait) {
  const std::string name = WorkerName(number);
  Verifier verifier(config.verifier);
  while (!stop) {
    std::optional<ClaimedRun> run;
    try {
      run = storage.ClaimRun(name, clock(), config.leaseMs);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hatakebuster-server: worker %s: %s\n", name.c_str(), e.what());
    }
    if (!run) {
      wait();
      continue;
    }
    const Verdict verdict = verifier.Judge(run->submission);
    try {
      if (!storage.FinishRun(run->id, name, verdict, clock())) {
        std::fprintf(stderr,
                     "hatakebuster-server: worker %s: run %lld was taken over by another worker\n",
                     name.c_str(), static_cast<long long>(run->id));
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hatakebuster-server: worker %s: run %lld: %s\n", name.c_str(),
                   static_cast<long long>(run->id), e.what());
    }
  }
}

void RunWorkers(Storage& storage, const WorkerConfig& config, const Clock& clock,
                const std::atomic<bool>& stop) {
  std::vector<std::thread> threads;
  for (int i = 0; i < std::max(1, config.workers); ++i) {
    threads.emplace_back([&, i] {
      // A second at most between claims: a run whose lease ran out is
      // announced by nobody.
      WorkLoop(storage, config, clock, stop, i, [&storage] { storage.AwaitRuns(1000); });
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace hb::server
