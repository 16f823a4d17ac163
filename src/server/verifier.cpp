#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

extern char** environ;

namespace hb::server {
namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// The largest request a verifier reads: a whole replay, escaped, and its fields.
constexpr std::size_t kMaxChildInput = 4 * kMaxReplayBytes;
// The largest answer: a verdict's few fields.
constexpr std::size_t kMaxAnswer = 65536;

// Between the server and its verifier each message is a header and a body:
// the body's length, and (server to verifier) the milliseconds its child may
// take.
struct Header {
  std::uint32_t length = 0;
  std::uint32_t wallMs = 0;
};

Verdict Fault(const std::string& detail) {
  Verdict verdict;
  verdict.reason = "verifier fault";
  verdict.detail = detail;
  return verdict;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SendAll(int socket, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = send(socket, bytes + done, size - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes before `deadline`; false at the end of the
// input, on an error, or when the time is up (`timedOut`).
bool ReadAll(int fd, void* data, std::size_t size, SteadyClock::time_point deadline,
             bool& timedOut) {
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      timedOut = true;
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Blocking reads of exactly `size` bytes; false at the end of the input.
bool ReadAll(int fd, void* data, std::size_t size) {
  bool timedOut = false;
  return ReadAll(fd, data, size, SteadyClock::time_point::max(), timedOut);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Limit(int resource, rlim_t value) {
  rlimit limit{value, value};
  setrlimit(resource, &limit);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string HowItEnded(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "the verifier ended without an answer";
  if (WIFSIGNALED(status)) return std::string("the verifier died: ") + strsignal(WTERMSIG(status));
  return "the verifier failed with status " + std::to_string(WEXITSTATUS(status));
}

void Reap(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// A child's work: judges the run of `request` and writes the verdict to
// `out`. Returns the child's exit status.
int JudgeOne(const std::string& request, int out) {
  // Nothing a replay does may take more than this: no file, no core, a
  // bounded heap (sanitized builds reserve far more address space than they
  // use, so the heap limit is left to the CPU limit there).
  if (!kSanitized) Limit(RLIMIT_AS, rlim_t{1} << 30);
  const json fields = json::parse(request, nullptr, false);
  Submission run;
  Policy policy;
  double cpuSeconds = 5.0;
  try {
    run.replay = fields.at("replay").get<std::string>();
    run.round = fields.at("round").get<std::int32_t>();
    run.claimedScore = fields.at("score").get<std::int64_t>();
    run.ticketSeed = fields.at("seed").get<std::uint32_t>();
    run.issuedMs = fields.at("issuedMs").get<std::int64_t>();
    run.receivedMs = fields.at("receivedMs").get<std::int64_t>();
    policy.slackMs = fields.at("slackMs").get<std::int64_t>();
    policy.frameCap = fields.at("frameCap").get<std::int32_t>();
    cpuSeconds = fields.at("cpuSeconds").get<double>();
  } catch (const json::exception&) {
    return 2;
  }
  // The kernel's own limit a second after the game's, should the game's
  // check never be reached.
  Limit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds) + 2);
  const double start = ProcessCpuSeconds();
  policy.outOfTime = [start, cpuSeconds] { return ProcessCpuSeconds() - start > cpuSeconds; };
  const Verdict v = JudgeRun(run, policy);
  const json answer = {{"verified", v.verified}, {"reason", v.reason},     {"detail", v.detail},
                       {"score", v.score},       {"maxCombo", v.maxCombo}, {"hitRate", v.hitRate},
                       {"frames", v.frames},     {"rules", v.rules}};
  const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  return WriteAll(out, text.data(), text.size()) ? 0 : 1;
}

// Judges one request in a child of its own; the answer for the server.
std::string JudgeInChild(const std::string& request, std::uint32_t wallMs) {
  auto fault = [](const std::string& detail) { return json{{"fault", detail}}.dump(); };
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return fault("no pipe");
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return fault(std::string("no child: ") + std::strerror(errno));
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(out[0]);
    _exit(JudgeOne(request, out[1]));
  }
  close(out[1]);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(wallMs);
  std::string answer;
  bool timedOut = false;
  for (;;) {
    char buffer[4096];
    // One byte at least, or the end: the answer is short and written at once.
    pollfd p{out[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready <= 0) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (answer.size() < kMaxAnswer) answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  Reap(pid, status);
  if (timedOut) return fault("the verifier took longer than its time");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fault(HowItEnded(status));
  return answer;
}

}  // namespace

Verifier::Verifier(VerifierOptions options) : options_(std::move(options)) {}

Verifier::~Verifier() {
  if (pid_ > 0) Stop(true);
}

bool Verifier::Start(std::string& error) {
  // One socket both ways: the verifier's stdin and stdout. Unlike a pipe's,
  // a socket's writes can say that the other end is gone without SIGPIPE.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("no socket for the verifier: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  std::string program = options_.program;
  std::string flag = "--verify-child";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    error = std::string("the verifier could not start: ") + std::strerror(spawned);
    return false;
  }
  pid_ = pid;
  socket_ = ends[0];
  return true;
}

std::string Verifier::Stop(bool politely) {
  close(socket_);
  socket_ = -1;
  if (!politely) kill(pid_, SIGKILL);
  int status = 0;
  Reap(pid_, status);
  pid_ = -1;
  return HowItEnded(status);
}

Verdict Verifier::Judge(const Submission& run) {
  const json fields = {{"replay", run.replay},
                       {"round", run.round},
                       {"score", run.claimedScore},
                       {"seed", run.ticketSeed},
                       {"issuedMs", run.issuedMs},
                       {"receivedMs", run.receivedMs},
                       {"slackMs", options_.slackMs},
                       {"frameCap", options_.frameCap},
                       {"cpuSeconds", options_.cpuSeconds}};
  const std::string request = fields.dump(-1, ' ', false, json::error_handler_t::replace);
  Header header;
  header.length = static_cast<std::uint32_t>(request.size());
  header.wallMs = static_cast<std::uint32_t>(options_.wallSeconds * 1000);
  // A verifier found gone before it had the run (it ended between runs) is
  // started again once; one that goes while it has the run faults the run.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid_ < 0) {
      std::string error;
      if (!Start(error)) return Fault(error);
    }
    sent = SendAll(socket_, &header, sizeof header) &&
           SendAll(socket_, request.data(), request.size());
    if (!sent) {
      const std::string ended = Stop(false);
      if (attempt == 1) return Fault(ended);
    }
  }
  // The verifier's own limit is the child's wall time; a little more for it.
  const auto deadline = SteadyClock::now() +
                        std::chrono::milliseconds(static_cast<std::int64_t>(header.wallMs)) +
                        std::chrono::seconds(5);
  Header answerHeader;
  std::string answer;
  bool timedOut = false;
  bool read = ReadAll(socket_, &answerHeader, sizeof answerHeader, deadline, timedOut) &&
              answerHeader.length <= kMaxAnswer;
  if (read) {
    answer.resize(answerHeader.length);
    read = ReadAll(socket_, answer.data(), answer.size(), deadline, timedOut);
  }
  if (!read) {
    const std::string ended = Stop(false);
    return Fault(timedOut ? "the verifier took longer than its time" : ended);
  }
  const json reply = json::parse(answer, nullptr, false);
  if (!reply.is_object()) return Fault("the verifier's answer is not JSON");
  try {
    if (reply.contains("fault")) return Fault(reply.at("fault").get<std::string>());
    Verdict verdict;
    verdict.verified = reply.at("verified").get<bool>();
    verdict.reason = reply.at("reason").get<std::string>();
    verdict.detail = reply.at("detail").get<std::string>();
    verdict.score = reply.at("score").get<std::int32_t>();
    verdict.maxCombo = reply.at("maxCombo").get<std::int32_t>();
    verdict.hitRate = reply.at("hitRate").get<std::int32_t>();
    verdict.frames = reply.at("frames").get<std::int32_t>();
    verdict.rules = reply.at("rules").get<std::int32_t>();
    return verdict;
  } catch (const json::exception&) {
    return Fault("the verifier's answer lacks a field");
  }
}

Verdict VerifyInChild(const Submission& run, const VerifierOptions& options) {
  Verifier verifier(options);
  return verifier.Judge(run);
}

int RunVerifierChild() {
  Limit(RLIMIT_CORE, 0);
  Limit(RLIMIT_FSIZE, 0);
  // Gone with the worker that started it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (;;) {
    Header header;
    if (!ReadAll(0, &header, sizeof header)) return 0;
    if (header.length > kMaxChildInput) return 2;
    std::string request(header.length, '\0');
    if (!ReadAll(0, request.data(), request.size())) return 2;
    const std::string answer = JudgeInChild(request, header.wallMs);
    Header answerHeader;
    answerHeader.length = static_cast<std::uint32_t>(answer.size());
    if (!WriteAll(1, &answerHeader, sizeof answerHeader) ||
        !WriteAll(1, answer.data(), answer.size())) {
      return 1;
    }
  }
}

}  // namespace hb::server
