// Verification away from the server: each run is judged by a child process
// (this same program, started with --verify-child) under limits of CPU time
// and memory, so that a replay that crashed or hung the game could take down
// only that child. Its run is then rejected as "verifier fault".
#pragma once

#include <string>

#include "server/verdict.h"

namespace hb::server {

struct VerifierOptions {
  std::string program;        // the program to start; --verify-child is its one argument
  double cpuSeconds = 5.0;    // the check stops (cpu cap) after this much CPU time
  double wallSeconds = 20.0;  // the child is killed after this long
  std::int64_t slackMs = 30000;
  std::int32_t frameCap = 60 * 60 * 60;
};

// Judges a run in a child process.
Verdict VerifyInChild(const Submission& run, const VerifierOptions& options);

// The child's side: reads the run from stdin, judges it, writes the verdict
// to stdout. Returns the process's exit status.
int RunVerifierChild();

}  // namespace hb::server
