/*
 * Decides which peer addresses are let through and tests whether the verifier program can run.
 * PeerFilter::Parse turns a setting into a filter that Allows applies to one address at a time.
 * VerifierProbe::Check answers from a kept result while it is fresh and otherwise has Run start
 * the program and wait for it.
 */
#include "server/health.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace hb::server {

std::optional<PeerFilter> PeerFilter::Parse(const std::string& text) {
  PeerFilter filter;
  // Empty text sets neither a network nor `any_`.
  if (text.empty()) return filter;
  if (text == "any") {
    filter.any_ = true;
    return filter;
  }
  const std::size_t slash = text.find('/');
  const std::string address = text.substr(0, slash);
  if (inet_pton(AF_INET, address.c_str(), filter.network_) == 1) {
    filter.family_ = AF_INET;
  } else if (inet_pton(AF_INET6, address.c_str(), filter.network_) == 1) {
    filter.family_ = AF_INET6;
  } else {
    return std::nullopt;
  }
  const int bits = filter.family_ == AF_INET ? 32 : 128;
  // An address without a slash stands for itself alone, with all its bits compared.
  filter.prefix_ = bits;
  if (slash != std::string::npos) {
    const std::string digits = text.substr(slash + 1);
    // At most three digits, so std::stoi can neither throw nor overflow.
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    filter.prefix_ = std::stoi(digits);
    if (filter.prefix_ > bits) return std::nullopt;
  }
  return filter;
}

bool PeerFilter::Allows(const std::string& address) const {
  unsigned char bytes[16] = {};
  int family = 0;
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    family = AF_INET;
    // Loopback passes before the filter is looked at, whatever was configured.
    if (bytes[0] == 127) return true;
  } else if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    family = AF_INET6;
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(bytes, kLoopback, 16) == 0) return true;
  } else {
    return false;
  }
  if (any_) return true;
  if (family_ == 0 || family != family_) return false;
  // Whole bytes are compared first, then the bits left over. A /20 gives whole 2, rest 4 and mask
  // 0xf0: a third byte of 31 matches a network's 16, while 32 does not.
  const int whole = prefix_ / 8, rest = prefix_ % 8;
  if (std::memcmp(bytes, network_, static_cast<std::size_t>(whole)) != 0) return false;
  // Also keeps the lines below from reading past the 16 bytes at /128, where `whole` is 16.
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (bytes[whole] & mask) == (network_[whole] & mask);
}

std::string VerifierProbe::Check() {
  // Held while the verifier runs, so callers arriving together wait for one run and share its
  // answer. Failures are kept for `keep_` as well.
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!checked_ || now - *checked_ >= keep_) {
    last_ = Run();
    checked_ = now;
  }
  return last_;
}

std::string VerifierProbe::Run() const {
  // Its stdin is /dev/null: the end of its runs at once; its stdout goes
  // nowhere either.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = program_;
  std::string flag = "--verify-child";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (spawned != 0) return std::string("the verifier could not start: ") + std::strerror(spawned);
  const auto deadline = std::chrono::steady_clock::now() + bound_;
  int status = 0;
  for (;;) {
    // WNOHANG returns at once, so the loop can watch the deadline between looks 5 ms apart.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::string("the verifier: ") + std::strerror(errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay behind as a zombie.
      waitpid(pid, &status, 0);
      return "the verifier did not answer within " + std::to_string(bound_.count()) + " ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // An empty answer means the verifier works; other texts are the reason it doesn't.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status)) return "the verifier exited with " + std::to_string(WEXITSTATUS(status));
  return "the verifier was ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace hb::server
