// Verification throughput: single-round runs verified a second on one core,
// in process (the game's check alone), as the server does it (one verifier
// process kept for every run, a child forked from it for each), and with a
// verifier process started for each run.
//
//   verify_throughput [SERVER_PROGRAM] [RUNS] [in-process|kept|per-run]
//
// A third argument measures that way alone (for a profiler).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "server/verdict.h"
#include "server/verifier.h"
#include "support/recorded_session.h"

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "src/server/hatakebuster-server";
  const int runs = argc > 2 ? std::stoi(argv[2]) : 100;
  const std::string only = argc > 3 ? argv[3] : "";
  auto wanted = [&](const char* way) { return only.empty() || only == way; };
  const hb::testing::RecordedSession session = hb::testing::RecordSession(20261216, 1);
  hb::server::Submission run;
  run.replay = session.text;
  run.round = 1;
  run.claimedScore = session.scores.at(0);
  run.ticketSeed = 20261216;
  run.receivedMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  using Clock = std::chrono::steady_clock;
  // CPU seconds of this process and of its children that have ended.
  auto cpuNow = [] {
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
  };
  // `finish` ends what `verify` started, so that its CPU time is counted.
  auto measure = [&](const char* what, auto&& verify, auto&& finish) {
    const double cpu0 = cpuNow();
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) {
      if (!verify().verified) {
        std::fprintf(stderr, "verify_throughput: a run was not verified\n");
        return false;
      }
    }
    finish();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuNow() - cpu0;
    std::printf(
        "%-16s %d runs of %d frames: %.2f ms CPU each, all processes (%.1f runs/s per core); "
        "%.2f s wall (%.1f runs/s)\n",
        what, runs, session.ends[0] + 1, cpu * 1000 / runs, runs / cpu, wall, runs / wall);
    return true;
  };
  hb::server::Policy policy;
  hb::server::VerifierOptions options;
  options.program = program;
  std::optional<hb::server::Verifier> verifier(options);
  const bool ok =
      (!wanted("in-process") ||
       measure(
           "in process", [&] { return hb::server::JudgeRun(run, policy); }, [] {})) &&
      (!wanted("kept") ||
       measure(
           "verifier kept", [&] { return verifier->Judge(run); }, [&] { verifier.reset(); })) &&
      (!wanted("per-run") ||
       measure(
           "verifier per run", [&] { return hb::server::VerifyInChild(run, options); }, [] {}));
  return ok ? 0 : 1;
}
