// Stop signals on Windows: Ctrl+C, Ctrl+Break and the console closing reach
// the program as SIGINT, SIGBREAK and SIGTERM through the C runtime.
#include "system/stop_signals.h"

namespace hb {
namespace {

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGBREAK};

}  // namespace

struct StopSignals::Replaced {
  void (*old[3])(int) = {};
  bool installed[3] = {};
};

StopSignals::StopSignals() : replaced_(std::make_unique<Replaced>()) {
  ResetFlag();
  for (int i = 0; i < 3; ++i) {
    const auto old = std::signal(kStopSignals[i], &OnSignal);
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

}  // namespace hb
