#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

extern char** environ;

namespace hb::server {
namespace {

using nlohmann::json;

// The largest request a child reads: a whole replay, escaped, and its fields.
constexpr std::size_t kMaxChildInput = 4 * kMaxReplayBytes;

Verdict Fault(const std::string& detail) {
  Verdict verdict;
  verdict.reason = "verifier fault";
  verdict.detail = detail;
  return verdict;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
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

}  // namespace

Verdict VerifyInChild(const Submission& run, const VerifierOptions& options) {
  const json request = {{"replay", run.replay},
                        {"round", run.round},
                        {"score", run.claimedScore},
                        {"seed", run.ticketSeed},
                        {"issuedMs", run.issuedMs},
                        {"receivedMs", run.receivedMs},
                        {"slackMs", options.slackMs},
                        {"frameCap", options.frameCap},
                        {"cpuSeconds", options.cpuSeconds}};
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return Fault("no pipe");
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return Fault("no pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = options.program;
  std::string flag = "--verify-child";
  char* argv[] = {program.data(), flag.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    return Fault(std::string("the verifier could not start: ") + std::strerror(spawned));
  }
  // The child reads its whole request before it writes anything.
  WriteAll(in[1], request.dump(-1, ' ', false, json::error_handler_t::replace));
  close(in[1]);

  std::string reply;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(options.wallSeconds * 1000));
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (reply.size() < 65536) reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return Fault("the verifier took longer than its time");
  if (WIFSIGNALED(status)) {
    return Fault(std::string("the verifier died: ") + strsignal(WTERMSIG(status)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Fault("the verifier failed with status " + std::to_string(WEXITSTATUS(status)));
  }
  const json answer = json::parse(reply, nullptr, false);
  if (!answer.is_object()) return Fault("the verifier's answer is not JSON");
  try {
    Verdict verdict;
    verdict.verified = answer.at("verified").get<bool>();
    verdict.reason = answer.at("reason").get<std::string>();
    verdict.detail = answer.at("detail").get<std::string>();
    verdict.score = answer.at("score").get<std::int32_t>();
    verdict.maxCombo = answer.at("maxCombo").get<std::int32_t>();
    verdict.hitRate = answer.at("hitRate").get<std::int32_t>();
    verdict.frames = answer.at("frames").get<std::int32_t>();
    verdict.rules = answer.at("rules").get<std::int32_t>();
    return verdict;
  } catch (const json::exception&) {
    return Fault("the verifier's answer lacks a field");
  }
}

int RunVerifierChild() {
  // Nothing a replay does may take more than this: no file, no core, a
  // bounded heap (sanitized builds reserve far more address space than they
  // use, so the heap limit is left to the CPU limit there).
  Limit(RLIMIT_CORE, 0);
  Limit(RLIMIT_FSIZE, 0);
  if (!kSanitized) Limit(RLIMIT_AS, rlim_t{1} << 30);
  std::string input;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
    if (input.size() > kMaxChildInput) return 2;
  }
  const json request = json::parse(input, nullptr, false);
  Submission run;
  Policy policy;
  double cpuSeconds = 5.0;
  try {
    run.replay = request.at("replay").get<std::string>();
    run.round = request.at("round").get<std::int32_t>();
    run.claimedScore = request.at("score").get<std::int64_t>();
    run.ticketSeed = request.at("seed").get<std::uint32_t>();
    run.issuedMs = request.at("issuedMs").get<std::int64_t>();
    run.receivedMs = request.at("receivedMs").get<std::int64_t>();
    policy.slackMs = request.at("slackMs").get<std::int64_t>();
    policy.frameCap = request.at("frameCap").get<std::int32_t>();
    cpuSeconds = request.at("cpuSeconds").get<double>();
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
  const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  return WriteAll(1, text) ? 0 : 1;
}

}  // namespace hb::server
