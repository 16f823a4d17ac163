// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl+C, Ctrl+Break and the
// console closing) end a run as the window's close button does: the frame
// under way finishes, then the stats, the trace and the recording are
// written as after any other end. A save is never cut short by them.
#pragma once

#include <csignal>
#include <memory>

namespace hb {

// Installs the handlers for its lifetime and puts the old ones back after.
// A signal that was ignored when the program started (as under nohup) stays
// ignored. A second signal of a kind already seen ends the program at once,
// for a game that cannot get to its next frame; one of another kind only
// asks again.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Non-zero once a signal has asked the run to end (for Media::SetCloseRequest).
  static const volatile std::sig_atomic_t* Flag();

 private:
  static void OnSignal(int signal);
  static void ResetFlag();

  struct Replaced;  // the handlers put back at the end
  std::unique_ptr<Replaced> replaced_;
};

}  // namespace hb
