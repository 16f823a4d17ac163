/*
 * A worker claims a run under a lease, keeps the lease alive from inside the judging, and then
 * either stores the verdict or hands the run back with a delay. Workers settle who owns a run
 * through the storage alone: its answers to finishing or releasing tell a worker that the run has
 * gone to another. Database exceptions during a round are logged and counted, and the loop carries
 * on. The pool and the stand-alone runner share this loop and differ in how an idle worker waits.
 */
#include "server/workers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/log.h"
#include "server/metrics.h"

namespace hb::server {
namespace {

// The name is host, process id and thread number, such as "alpha:412:0", so that workers of
// several processes on one database stay distinct. The array's last byte is never written and
// stays zero, which ends a host name that was cut short.
std::string WorkerName(int number) {
  char host[256] = "host";
  gethostname(host, sizeof host - 1);
  return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(number);
}

// How long a run given back after `attempts` faults waits for its next try.
std::int64_t RetryDelayMs(const WorkerConfig& config, std::int32_t attempts) {
  // With the defaults the waits are 2000, 4000, 8000, 16000 and 32000 ms, then 60000 from the
  // sixth fault on, where 64000 is cut to the cap. Doubling stops once the cap is reached, so many
  // attempts cannot overflow the delay. At least 1 is needed to start with, as zero would never
  // grow.
  std::int64_t delay = std::max<std::int64_t>(config.retryMs, 1);
  for (std::int32_t i = 1; i < attempts && delay < config.retryCapMs; ++i) delay *= 2;
  // A cap set below retryMs does not shorten the first wait.
  return std::min(delay, std::max(config.retryCapMs, config.retryMs));
}

// Gives back a run that our `fault` left unjudged; one line in the log.
void GiveBack(Storage& storage, const WorkerConfig& config, const Clock& clock,
              const std::string& name, const ClaimedRun& run, const Verdict& fault) {
  // run.attempts holds the faults before this one, so the current try is one more.
  const int attempt = run.attempts + 1;
  const int maxAttempts = std::max(1, config.maxAttempts);
  const std::int64_t delayMs = RetryDelayMs(config, attempt);
  // The stored verdict has only this general wording; the fault's own detail goes to the log
  // alone.
  Verdict last;
  last.reason = "verifier fault";
  last.detail = "the server could not check this run (" + std::to_string(attempt) + " attempts)";
  const std::int64_t now = clock();
  const std::string state = storage.ReleaseRun(run.id, name, last, now, now + delayMs, maxAttempts);
  const auto id = static_cast<long long>(run.id);
  if (state == "pending") {
    LogLine("worker %s: run %lld: attempt %d of %d: %s; tried again in %lld ms", name.c_str(), id,
            attempt, maxAttempts, fault.detail.c_str(), static_cast<long long>(delayMs));
  } else if (state == "rejected") {
    // Only the final rejection counts as a verdict; a run that will be tried again is not counted
    // here.
    Metrics().Verdict(last.reason, "", -1);
    LogLine("worker %s: run %lld: attempt %d of %d: %s; rejected: the server could not check it",
            name.c_str(), id, attempt, maxAttempts, fault.detail.c_str());
  } else {
    LogLine("worker %s: run %lld: attempt %d of %d: %s; the run was taken over by another worker",
            name.c_str(), id, attempt, maxAttempts, fault.detail.c_str());
  }
}

// The verdict stored: one line, and the figures.
void Judged(const std::string& name, std::int64_t id, const Verdict& verdict, double seconds) {
  Metrics().Verdict(verdict.reason, verdict.flags, seconds);
  const std::string state = verdict.verified ? "verified" : "rejected";
  std::string message = "worker " + name + ": run " + std::to_string(id) + ": " + state;
  if (verdict.verified) message += " at " + std::to_string(verdict.score);
  if (!verdict.reason.empty()) message += " (" + verdict.reason + ": " + verdict.detail + ")";
  if (!verdict.flags.empty()) message += ", flagged " + verdict.flags;
  LogEvent("info", "verdict", message,
           {{"worker", name},
            {"run", id},
            {"state", state},
            {"reason", verdict.reason},
            {"detail", verdict.detail},
            {"flags", verdict.flags},
            {"score", verdict.score},
            {"seconds", seconds}});
}

}  // namespace

void WorkLoop(Storage& storage, const WorkerConfig& config, const Clock& clock,
              const std::atomic<bool>& stop, int number, const std::function<void()>& wait) {
  // The same name must go with the claim, each renewal and the final store or release, since it
  // says whose run it is.
  const std::string name = WorkerName(number);
  Verifier verifier(config.verifier);
  while (!stop) {
    std::optional<ClaimedRun> run;
    try {
      run = storage.ClaimRun(name, clock(), config.leaseMs);
    } catch (const std::exception& e) {
      Metrics().DatabaseError();
      LogLine("worker %s: %s", name.c_str(), e.what());
    }
    // A failed claim leaves `run` empty too, so a database in trouble is asked again only after a
    // wait.
    if (!run) {
      wait();
      continue;
    }
    const auto id = static_cast<long long>(run->id);
    // The lease is renewed a third of the way through, so that a run that
    // takes long stays this worker's while the worker lives.
    std::int64_t renewAt = clock() + config.leaseMs / 3;
    // The verifier calls this while it judges, and most of the work is skipped until a renewal is
    // due. With a lease of 10000 ms the first renewal comes after 3333 ms. renewAt moves on before
    // the database is asked, so a failed renewal is tried again a third of a lease later, still
    // before the old lease ends.
    const auto heartbeat = [&] {
      const std::int64_t now = clock();
      if (now < renewAt) return;
      renewAt = now + config.leaseMs / 3;
      try {
        storage.HoldRun(run->id, name, now + config.leaseMs);
      } catch (const std::exception& e) {
        Metrics().DatabaseError();
        LogLine("worker %s: run %lld: %s", name.c_str(), id, e.what());
      }
    };
    // Durations use the steady clock, which changes to the system's time do not disturb; lease
    // times use `clock`.
    const auto judging = std::chrono::steady_clock::now();
    const Verdict verdict = verifier.Judge(run->submission, heartbeat);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - judging).count();
    try {
      // Our own fault is sorted out first, so that it is never stored as a judgement on the
      // player's run.
      if (verdict.ourFault) {
        GiveBack(storage, config, clock, name, *run, verdict);
      } else if (!storage.FinishRun(run->id, name, verdict, clock())) {
        LogLine("worker %s: run %lld was taken over by another worker", name.c_str(), id);
      } else {
        Judged(name, run->id, verdict, seconds);
      }
    } catch (const std::exception& e) {
      // The verdict is not stored again from here. The lease is no longer renewed, so the run can
      // be claimed anew once it has run out.
      Metrics().DatabaseError();
      LogLine("worker %s: run %lld: %s", name.c_str(), id, e.what());
    }
  }
}

// The threads use the storage, configuration and clock by reference, so all three must outlive
// them. A worker count of zero starts none.
void WorkerPool::Start() {
  for (int i = 0; i < config_.workers; ++i) {
    threads_.emplace_back([this, i] {
      WorkLoop(storage_, config_, clock_, stopping_, i, [this] {
        std::unique_lock lock(mutex_);
        // The wait has no condition to check: a wake sent while no worker waits is lost, and the
        // timeout makes up for it. Waking without cause costs one extra claim.
        arrived_.wait_for(lock, std::chrono::milliseconds(500));
      });
    });
  }
}

// May be called again, as the destructor does, because the joined threads are cleared. The flag
// stays set, so threads started afterwards would leave their loop at once.
void WorkerPool::Stop() {
  stopping_ = true;
  arrived_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void RunWorkers(Storage& storage, const WorkerConfig& config, const Clock& clock,
                const std::atomic<bool>& stop) {
  LogEvent("info", "start",
           "verifying runs with " + std::to_string(std::max(1, config.workers)) + " worker(s)",
           {{"workers", std::max(1, config.workers)}});
  std::vector<std::thread> threads;
  for (int i = 0; i < std::max(1, config.workers); ++i) {
    // The number is copied because `i` changes while threads start; the rest is captured by
    // reference, which holds because this function joins them all before it returns.
    threads.emplace_back([&, i] {
      // A second at most between claims: a run whose lease ran out, or whose
      // retry time came, is announced by nobody.
      WorkLoop(storage, config, clock, stop, i, [&storage] { storage.AwaitRuns(1000); });
    });
  }
  for (std::thread& thread : threads) thread.join();
  LogEvent("info", "stop", "stopped verifying");
}

}  // namespace hb::server
