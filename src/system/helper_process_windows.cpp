// Helper processes on Windows: the question's box is the program's own
// window there, so the work runs in the program.
#include "system/helper_process.h"

namespace hb {

int RunInHelper(int (*work)(void*), void* argument, const volatile std::sig_atomic_t* stop) {
  const int answer = work(argument);
  return stop != nullptr && *stop != 0 ? -1 : answer;
}

}  // namespace hb
