// Verification away from the server: runs are judged by a verifier process
// (this same program, started with --verify-child) that stays up for many
// runs and forks a child, a judge, that judges them one after another (up
// to 64), each under limits of its own of CPU time, wall time and memory. A
// replay that crashed or hung the game could take down only its judge: the
// run is then judged again in a fresh judge, as its first, and rejected as
// "verifier fault" if that one fails too; the next run gets a fresh judge. A verifier that cannot
// start, dies or breaks off is the server's fault, not the run's (Verdict::ourFault): the next run
// gets a fresh verifier, started anew from its path.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "server/verdict.h"

namespace hb::server {

struct VerifierOptions {
  std::string program;        // the program to start; --verify-child is its one argument
  double cpuSeconds = 5.0;    // the check stops (cpu cap) after this much CPU time
  double wallSeconds = 20.0;  // a run's child is killed after this long
  ArrivalBounds arrival;
  std::int32_t frameCap = 60 * 60 * 60;
};

// One verifier process, started on the first run and kept for the next.
// Not shared between threads: each worker has its own.
class Verifier {
 public:
  explicit Verifier(VerifierOptions options);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Calls `heartbeat` (when set) now and then while the run is judged.
  Verdict Judge(const Submission& run, const std::function<void()>& heartbeat = nullptr);
  // The verifier process's id, or -1 while none runs (for tests).
  pid_t pid() const { return pid_; }

 private:
  bool Start(std::string& error);
  // Ends the verifier process (SIGKILL unless `politely`) and reaps it;
  // returns a line on how it ended.
  std::string Stop(bool politely);

  VerifierOptions options_;
  pid_t pid_ = -1;
  int socket_ = -1;  // the verifier's stdin and stdout
};

// Judges one run with a verifier process of its own, started and ended for it.
Verdict VerifyInChild(const Submission& run, const VerifierOptions& options);

// The verifier's side: reads runs from stdin, has its judge judge each,
// writes the verdicts to stdout; ends at the end of stdin. Returns the
// process's exit status.
int RunVerifierChild();

}  // namespace hb::server
