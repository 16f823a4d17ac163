// Verification throughput: single-round runs verified a second on one core,
// in process (the game's check alone) and as the server does it (a verifier
// child process for each run).
//
//   verify_throughput [SERVER_PROGRAM] [RUNS]
#include <chrono>
#include <cstdio>
#include <string>

#include "server/recorded_session.h"
#include "server/verdict.h"
#include "server/verifier.h"

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : "src/server/hatakebuster-server";
  const int runs = argc > 2 ? std::stoi(argv[2]) : 100;
  const hb::testing::RecordedSession session = hb::testing::RecordSession(20261216, 1);
  hb::server::Submission run;
  run.replay = session.text;
  run.round = 1;
  run.claimedScore = session.scores.at(0);
  run.ticketSeed = 20261216;
  run.receivedMs = static_cast<std::int64_t>(session.ends[0] + 1) * 1000 / 60;
  using Clock = std::chrono::steady_clock;
  auto measure = [&](const char* what, auto&& verify) {
    const std::clock_t cpu0 = std::clock();
    const auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) {
      if (!verify().verified) {
        std::fprintf(stderr, "verify_throughput: a run was not verified\n");
        return false;
      }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf(
        "%s: %d runs of %d frames in %.2f s wall (%.1f runs/s), %.2f ms CPU each in this process\n",
        what, runs, session.ends[0] + 1, wall, runs / wall, cpu * 1000 / runs);
    return true;
  };
  hb::server::Policy policy;
  hb::server::VerifierOptions options;
  options.program = program;
  const bool ok = measure("in process", [&] { return hb::server::JudgeRun(run, policy); }) &&
                  measure("child process", [&] { return hb::server::VerifyInChild(run, options); });
  return ok ? 0 : 1;
}
