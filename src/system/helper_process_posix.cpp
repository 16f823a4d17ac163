// Helper processes on POSIX systems: a process group of their own, which
// the program ends as a whole.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>

#include "system/helper_process.h"

namespace hb {
namespace {

// How often the stop flag is looked at while the helper works.
constexpr int kStopCheckMs = 20;

// In the helper: ends the helper's whole group, itself and what it started.
void EndGroup(int) { ::kill(0, SIGKILL); }

[[noreturn]] void BeHelper(int (*work)(void*), void* argument, int answerFd, pid_t parent) {
  ::setpgid(0, 0);
  struct sigaction end = {};
  end.sa_handler = &EndGroup;
  sigemptyset(&end.sa_mask);
  ::sigaction(SIGTERM, &end, nullptr);
  ::sigaction(SIGINT, &end, nullptr);
  ::sigaction(SIGHUP, &end, nullptr);
#if defined(__linux__)
  // The program's death, however it comes, ends the helper's group too.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  if (::getppid() != parent) EndGroup(0);  // it died before that was set
  const unsigned char answer = static_cast<unsigned char>(work(argument));
  while (::write(answerFd, &answer, 1) < 0 && errno == EINTR) {
  }
  ::_exit(0);
}

}  // namespace

int RunInHelper(int (*work)(void*), void* argument, const volatile std::sig_atomic_t* stop) {
  const auto stopped = [stop] { return stop != nullptr && *stop != 0; };
  int fds[2];
  if (::pipe(fds) != 0) {
    const int answer = work(argument);
    return stopped() ? -1 : answer;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::close(fds[0]);
    BeHelper(work, argument, fds[1], parent);
  }
  ::close(fds[1]);
  if (helper < 0) {
    ::close(fds[0]);
    const int answer = work(argument);
    return stopped() ? -1 : answer;
  }
  ::setpgid(helper, helper);  // as the helper does, whichever comes first
  int answer = -1;
  for (;;) {
    if (stopped()) {
      ::kill(-helper, SIGKILL);
      answer = -1;
      break;
    }
    struct pollfd ready = {fds[0], POLLIN, 0};
    const int n = ::poll(&ready, 1, kStopCheckMs);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    unsigned char byte = 0;
    const ssize_t got = ::read(fds[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got == 1) answer = byte;
    break;  // the answer, or the helper ended without one
  }
  ::close(fds[0]);
  while (::waitpid(helper, nullptr, 0) < 0 && errno == EINTR) {
  }
  return stopped() ? -1 : answer;
}

}  // namespace hb
