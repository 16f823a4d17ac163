// What stop signals do on every system: the first asks the run to end, and
// so does one of another kind; a second of a kind already seen ends the
// program at once.
#include "system/stop_signals.h"

namespace hb {
namespace {

volatile std::sig_atomic_t stopRequested = 0;
// Which kinds have come, a bit each (signal numbers are small).
volatile std::sig_atomic_t kindsSeen = 0;

std::sig_atomic_t KindBit(int signal) {
  return signal > 0 && signal < 31 ? static_cast<std::sig_atomic_t>(1) << signal : 1;
}

}  // namespace

void StopSignals::OnSignal(int signal) {
  if ((kindsSeen & KindBit(signal)) != 0) {
    // Asked twice: the default action, at once.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  kindsSeen = kindsSeen | KindBit(signal);
  stopRequested = 1;
#ifdef _WIN32
  // Windows' runtime puts the default back before calling a handler: take
  // the next signal too.
  std::signal(signal, &OnSignal);
#endif
}

void StopSignals::ResetFlag() {
  stopRequested = 0;
  kindsSeen = 0;
}

const volatile std::sig_atomic_t* StopSignals::Flag() { return &stopRequested; }

}  // namespace hb
