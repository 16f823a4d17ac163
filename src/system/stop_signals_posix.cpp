// Stop signals on POSIX systems.
#include <signal.h>

#include "system/stop_signals.h"

namespace hb {
namespace {

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

struct StopSignals::Replaced {
  struct sigaction old[3];
  bool installed[3] = {};
};

StopSignals::StopSignals() : replaced_(std::make_unique<Replaced>()) {
  ResetFlag();
  for (int i = 0; i < 3; ++i) {
    struct sigaction current;
    if (sigaction(kStopSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    // One handler at a time: the kinds seen are kept without a race.
    sigemptyset(&action.sa_mask);
    for (const int other : kStopSignals) sigaddset(&action.sa_mask, other);
    // Reads and writes go on after the handler: a signal never fails a save
    // or an output.
    action.sa_flags = SA_RESTART;
    replaced_->installed[i] = sigaction(kStopSignals[i], &action, &replaced_->old[i]) == 0;
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) {
    if (replaced_->installed[i]) sigaction(kStopSignals[i], &replaced_->old[i], nullptr);
  }
}

}  // namespace hb
