// Writes on POSIX systems: a write that a signal interrupts goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "system/posix_io.h"

namespace hb {
namespace {

std::atomic<bool> alarmRang{false};
void OnAlarm(int) { alarmRang = true; }

TEST(WriteAllBytes, GoesOnAfterASignalInterruptsTheWrite) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Fill the pipe, so that the next write waits for a reader.
  const int flags = fcntl(pipeFds[1], F_GETFL);
  fcntl(pipeFds[1], F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  char block[4096] = {};
  for (ssize_t n; (n = write(pipeFds[1], block, sizeof block)) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  fcntl(pipeFds[1], F_SETFL, flags);

  // A signal whose handler does not restart system calls: the waiting write
  // returns EINTR. Only this thread takes it.
  struct sigaction action = {};
  action.sa_handler = &OnAlarm;
  sigemptyset(&action.sa_mask);
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
  std::string received;
  std::thread reader([&] {
    while (!alarmRang) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  alarmRang = false;
  itimerval once = {};
  once.it_value.tv_usec = 20000;
  setitimer(ITIMER_REAL, &once, nullptr);

  const std::string payload(1000, 'x');
  int error = -1;
  const char* cause = WriteAllBytes(pipeFds[1], payload.data(), payload.size(), error);
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);
  sigaction(SIGALRM, &previous, nullptr);

  EXPECT_EQ(cause, nullptr) << cause << ": " << std::strerror(error);
  EXPECT_TRUE(alarmRang);
  ASSERT_EQ(received.size(), filled + payload.size());
  EXPECT_EQ(received.substr(filled), payload);
}

}  // namespace
}  // namespace hb
