// What stop signals do on every system: the first asks the run to end, a
// second of any kind ends the program at once.
#include "system/stop_signals.h"

namespace hb {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

}  // namespace

void StopSignals::OnSignal(int signal) {
  if (stopRequested != 0) {
    // Asked twice: the default action, at once.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  stopRequested = 1;
#ifdef _WIN32
  // Windows' runtime puts the default back before calling a handler: take
  // the next signal too.
  std::signal(signal, &OnSignal);
#endif
}

void StopSignals::ResetFlag() { stopRequested = 0; }

const volatile std::sig_atomic_t* StopSignals::Flag() { return &stopRequested; }

}  // namespace hb
