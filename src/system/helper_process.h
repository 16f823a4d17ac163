// A piece of work that runs in a helper process of its own, so that the
// program can end it, and whatever it started, at any moment: the
// full-screen question's box, which may otherwise hold the program up until
// it is answered.
#pragma once

#include <csignal>

namespace hb {

// Runs work(argument) in a helper process and returns its answer (0..255).
// While it runs, `stop` is looked at every few milliseconds: once it is
// non-zero the helper and every process it started are ended at once and
// the result is -1. The helper also ends, with all it started, when this
// program dies, even of SIGKILL. Where no helper can be made (a system
// without processes of its own) the work runs here, and `stop` is looked at
// only after it.
int RunInHelper(int (*work)(void*), void* argument, const volatile std::sig_atomic_t* stop);

}  // namespace hb
