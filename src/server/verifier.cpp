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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "server/play_figures.h"
#include "system/posix_io.h"

extern char** environ;

namespace hb::server {
namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// The largest replay a verifier reads.
constexpr std::size_t kMaxChildInput = 4 * kMaxReplayBytes;
// The largest answer: a verdict's few fields.
constexpr std::size_t kMaxAnswer = 65536;

// What the server sends its verifier for a run: these numbers, then the
// replay's bytes (both ends are the same program on the same machine).
struct Request {
  std::uint32_t replayLength = 0;
  std::uint32_t wallMs = 0;  // how long the run's child may take
  std::int32_t round = 0;
  std::uint32_t seed = 0;
  std::int32_t frameCap = 0;
  std::int32_t slackPercent = 0;  // no padding: every byte sent is set
  std::int64_t claimedScore = 0;
  std::int64_t issuedMs = 0;
  std::int64_t receivedMs = 0;
  std::int64_t slackMs = 0;
  double cpuSeconds = 0;
  std::int64_t lateMs = 0;
  std::int32_t latePercent = 0;
  std::int32_t dailyDay = -1;  // the daily challenge's day, or -1 for another ticket
};
static_assert(sizeof(Request) == 80);

// The verifier's answer: its length, then a verdict in JSON.
struct AnswerHeader {
  std::uint32_t length = 0;
};

// The run's own fault: its child crashed or went past its limits.
Verdict Fault(const std::string& detail) {
  Verdict verdict;
  verdict.reason = "verifier fault";
  verdict.detail = detail;
  return verdict;
}

// Ours: the run was never judged.
Verdict OurFault(const std::string& detail) {
  Verdict verdict = Fault(detail);
  verdict.ourFault = true;
  return verdict;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  int error = 0;
  return WriteAllBytes(fd, data, size, error) == nullptr;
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
// input, on an error, or when the time is up (`timedOut`). Calls
// `heartbeat` (when set) every quarter of a second or so while it waits.
bool ReadAll(int fd, void* data, std::size_t size, SteadyClock::time_point deadline, bool& timedOut,
             const std::function<void()>& heartbeat = nullptr) {
  char* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      timedOut = true;
      return false;
    }
    if (heartbeat) heartbeat();
    pollfd p{fd, POLLIN, 0};
    const std::int64_t most = heartbeat ? 250 : 60000;
    const int ready = poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), most)));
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

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The process's CPU time, for the kernel's limit. Once that limit is set,
// Linux reads the process's clock from the sums it keeps for its timers,
// which move on only at the scheduler's ticks (milliseconds); a run checked
// against a smaller cap would never see its time pass. The judge works on
// one thread, whose own clock is exact: the cap is counted on that.
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double JudgeCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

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

// How many runs one judge (a child of the verifier) takes before it ends and
// the next run gets a fresh one.
constexpr int kRunsPerJudge = 64;

// The answer for the server to a run that no judge answered: the run's
// fault, or (`ours`) the verifier's (out of processes or files).
std::string FaultAnswer(const std::string& detail, bool ours = false) {
  return json{{"fault", detail}, {"ours", ours}}.dump();
}

// Judges the run of `request` in the judge's own process; the answer.
std::string JudgeOne(const Request& request, std::string replay) {
  Submission run;
  run.replay = std::move(replay);
  run.round = request.round;
  run.claimedScore = request.claimedScore;
  run.ticketSeed = request.seed;
  run.issuedMs = request.issuedMs;
  run.receivedMs = request.receivedMs;
  if (request.dailyDay >= 0) run.dailyDay = request.dailyDay;
  Policy policy;
  policy.arrival = {request.slackMs, request.slackPercent, request.lateMs, request.latePercent};
  policy.frameCap = request.frameCap;
  const double cpuSeconds = request.cpuSeconds;
  // Every run has its CPU time of its own, counted from here: the check
  // stops there, and the kernel's own limit comes at least a second later,
  // should the check never be reached.
  const double start = JudgeCpuSeconds();
  rlimit cpu{};
  getrlimit(RLIMIT_CPU, &cpu);
  const rlim_t kernelLimit = static_cast<rlim_t>(ProcessCpuSeconds() + cpuSeconds) + 2;
  cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? kernelLimit : std::min(kernelLimit, cpu.rlim_max);
  setrlimit(RLIMIT_CPU, &cpu);
  policy.outOfTime = [start, cpuSeconds] { return JudgeCpuSeconds() - start > cpuSeconds; };
  const Verdict v = JudgeRun(run, policy);
  const json answer = {{"verified", v.verified}, {"reason", v.reason},
                       {"detail", v.detail},     {"score", v.score},
                       {"maxCombo", v.maxCombo}, {"hitRate", v.hitRate},
                       {"frames", v.frames},     {"rules", v.rules},
                       {"flags", v.flags},       {"play", PlayFigures(v.play)}};
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A judge's life: reads runs from `socket` and answers each, one after
// another, until the end of its input. Returns its exit status.
int JudgeRuns(int socket) {
  // Nothing a replay does may take more than this: no file, no core, a
  // bounded heap (sanitized builds reserve far more address space than they
  // use, so the heap limit is left to the CPU limit there). Each run frees
  // what it took before the next begins.
  if (!kSanitized) Limit(RLIMIT_AS, rlim_t{1} << 30);
  // At a run's CPU limit the kernel's soft limit sends SIGXCPU (a hard one,
  // which would kill outright, could not be raised again for the next run):
  // the judge is killed then, as a child of the run's own was.
  signal(SIGXCPU, [](int) { raise(SIGKILL); });
  for (;;) {
    Request request;
    if (!ReadAll(socket, &request, sizeof request)) return 0;
    if (request.replayLength > kMaxChildInput) return 2;
    std::string replay(request.replayLength, '\0');
    if (!ReadAll(socket, replay.data(), replay.size())) return 2;
    const std::string text = JudgeOne(request, std::move(replay));
    AnswerHeader header;
    header.length = static_cast<std::uint32_t>(text.size());
    if (!SendAll(socket, &header, sizeof header) || !SendAll(socket, text.data(), text.size())) {
      return 1;
    }
  }
}

// A child of the verifier that judges runs one after another: a fork for
// many runs rather than one for each.
struct Judge {
  pid_t pid = -1;
  int socket = -1;  // its runs and answers
  int judged = 0;   // runs it has answered
};

bool StartJudge(Judge& judge, std::string& error) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("no child: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ends[0]);
    // The verifier's conversation with the server is not the judge's.
    close(0);
    close(1);
    _exit(JudgeRuns(ends[1]));
  }
  close(ends[1]);
  judge.pid = pid;
  judge.socket = ends[0];
  judge.judged = 0;
  return true;
}

// Ends the judge (SIGKILL unless `politely`: then it ends at the end of its
// input) and reaps it; returns its status.
int StopJudge(Judge& judge, bool politely) {
  if (!politely && judge.pid > 0) kill(judge.pid, SIGKILL);
  close(judge.socket);
  int status = 0;
  Reap(judge.pid, status);
  judge = Judge{};
  return status;
}

// Gives the run to the judge and reads its answer within the run's wall
// time. False when the judge failed: it is gone then, and `answer` is the
// fault a child of the run's own would have given.
bool AskJudge(Judge& judge, const Request& request, const std::string& replay,
              std::string& answer) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(request.wallMs);
  bool timedOut = false;
  AnswerHeader header;
  bool read = SendAll(judge.socket, &request, sizeof request) &&
              SendAll(judge.socket, replay.data(), replay.size()) &&
              ReadAll(judge.socket, &header, sizeof header, deadline, timedOut) &&
              header.length <= kMaxAnswer;
  if (read) {
    answer.resize(header.length);
    read = ReadAll(judge.socket, answer.data(), answer.size(), deadline, timedOut);
  }
  if (read) return true;
  const int status = StopJudge(judge, false);
  if (timedOut) {
    answer = FaultAnswer("the verifier took longer than its time");
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    answer.clear();
  } else {
    answer = FaultAnswer(HowItEnded(status));
  }
  return false;
}

// Judges one request; the answer for the server. A judge that fails (a
// crash, a limit of CPU time, wall time or memory) on its first run faults
// that run; one that fails after other runs is not trusted with it, and the
// run is judged again in a fresh judge, as its first: so every run's verdict
// is what a child of its own gives, and a hostile run costs only itself.
std::string JudgeRequest(Judge& judge, const Request& request, const std::string& replay) {
  for (;;) {
    if (judge.pid < 0) {
      std::string error;
      if (!StartJudge(judge, error)) return FaultAnswer(error, true);
    }
    const bool first = judge.judged == 0;
    std::string answer;
    if (AskJudge(judge, request, replay, answer)) {
      if (++judge.judged == kRunsPerJudge) StopJudge(judge, true);
      return answer;
    }
    if (first) return answer;
  }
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

Verdict Verifier::Judge(const Submission& run, const std::function<void()>& heartbeat) {
  if (run.replay.size() > kMaxChildInput) return Fault("the replay is too large to judge");
  Request request;
  request.replayLength = static_cast<std::uint32_t>(run.replay.size());
  request.wallMs = static_cast<std::uint32_t>(options_.wallSeconds * 1000);
  request.round = run.round;
  request.seed = run.ticketSeed;
  request.claimedScore = run.claimedScore;
  request.issuedMs = run.issuedMs;
  request.receivedMs = run.receivedMs;
  // A day outside what the request holds (a database may hold anything) is
  // sent as the first day, long over: its run is refused, never freed.
  if (run.dailyDay)
    request.dailyDay = *run.dailyDay >= 0 && *run.dailyDay <= INT32_MAX
                           ? static_cast<std::int32_t>(*run.dailyDay)
                           : 0;
  request.slackMs = options_.arrival.slackMs;
  request.slackPercent = options_.arrival.slackPercent;
  request.lateMs = options_.arrival.lateMs;
  request.latePercent = options_.arrival.latePercent;
  request.frameCap = options_.frameCap;
  request.cpuSeconds = options_.cpuSeconds;
  // A verifier found gone before it had the run (it ended between runs) is
  // started again once; one that goes while it has the run faults the run.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid_ < 0) {
      std::string error;
      if (!Start(error)) return OurFault(error);
    }
    sent = SendAll(socket_, &request, sizeof request) &&
           SendAll(socket_, run.replay.data(), run.replay.size());
    if (!sent) {
      const std::string ended = Stop(false);
      if (attempt == 1) return OurFault(ended);
    }
  }
  // The verifier's own limit is twice the run's wall time (a run whose
  // judge failed after other runs is judged once more, in a fresh one); a
  // little more for the verifier itself.
  const auto deadline = SteadyClock::now() +
                        std::chrono::milliseconds(2 * static_cast<std::int64_t>(request.wallMs)) +
                        std::chrono::seconds(5);
  AnswerHeader answerHeader;
  std::string answer;
  bool timedOut = false;
  // The verifier itself kills a child past its wall time and answers for
  // it: a verifier that does not answer, or answers nonsense, is ours, and
  // the next run gets a fresh one.
  bool read = ReadAll(socket_, &answerHeader, sizeof answerHeader, deadline, timedOut, heartbeat) &&
              answerHeader.length <= kMaxAnswer;
  if (read) {
    answer.resize(answerHeader.length);
    read = ReadAll(socket_, answer.data(), answer.size(), deadline, timedOut, heartbeat);
  }
  if (!read) {
    const std::string ended = Stop(false);
    return OurFault(timedOut ? "the verifier did not answer in time" : ended);
  }
  const json reply = json::parse(answer, nullptr, false);
  if (!reply.is_object()) {
    Stop(false);
    return OurFault("the verifier's answer is not JSON");
  }
  try {
    if (reply.contains("fault")) {
      const std::string detail = reply.at("fault").get<std::string>();
      return reply.value("ours", false) ? OurFault(detail) : Fault(detail);
    }
    Verdict verdict;
    verdict.verified = reply.at("verified").get<bool>();
    verdict.reason = reply.at("reason").get<std::string>();
    verdict.detail = reply.at("detail").get<std::string>();
    verdict.score = reply.at("score").get<std::int32_t>();
    verdict.maxCombo = reply.at("maxCombo").get<std::int32_t>();
    verdict.hitRate = reply.at("hitRate").get<std::int32_t>();
    verdict.frames = reply.at("frames").get<std::int32_t>();
    verdict.rules = reply.at("rules").get<std::int32_t>();
    verdict.flags = reply.value("flags", "");
    if (reply.contains("play")) verdict.play = ReadPlayFigures(reply.at("play"));
    return verdict;
  } catch (const json::exception&) {
    Stop(false);
    return OurFault("the verifier's answer lacks a field");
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
  Judge judge;
  for (;;) {
    Request request;
    if (!ReadAll(0, &request, sizeof request)) break;
    if (request.replayLength > kMaxChildInput) return 2;
    std::string replay(request.replayLength, '\0');
    if (!ReadAll(0, replay.data(), replay.size())) return 2;
    const std::string answer = JudgeRequest(judge, request, replay);
    AnswerHeader answerHeader;
    answerHeader.length = static_cast<std::uint32_t>(answer.size());
    if (!WriteAll(1, &answerHeader, sizeof answerHeader) ||
        !WriteAll(1, answer.data(), answer.size())) {
      return 1;
    }
  }
  if (judge.pid > 0) StopJudge(judge, true);
  return 0;
}

}  // namespace hb::server
