// Stop signals on Windows: Ctrl+C, Ctrl+Break and the console closing reach
// the program as SIGINT, SIGBREAK and SIGTERM through the C runtime.
#include "system/stop_signals.h"

namespace hb {
namespace {

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGBREAK};

volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int signal) {
  if (stopRequested != 0) {
    // Asked twice: the default action, at once.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  stopRequested = 1;
  // The runtime resets the handler before calling it: take the next one too.
  std::signal(signal, &OnStopSignal);
}

}  // namespace

struct StopSignals::Replaced {
  void (*old[3])(int) = {};
  bool installed[3] = {};
};

StopSignals::StopSignals() : replaced_(std::make_unique<Replaced>()) {
  stopRequested = 0;
  for (int i = 0; i < 3; ++i) {
    const auto old = std::signal(kStopSignals[i], &OnStopSignal);
    if (old == SIG_ERR) continue;
    if (old == SIG_IGN) {
      // Ignored when the program started: it stays ignored.
      std::signal(kStopSignals[i], SIG_IGN);
      continue;
    }
    replaced_->old[i] = old;
    replaced_->installed[i] = true;
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) {
    if (replaced_->installed[i]) std::signal(kStopSignals[i], replaced_->old[i]);
  }
}

const volatile std::sig_atomic_t* StopSignals::Flag() { return &stopRequested; }

}  // namespace hb
