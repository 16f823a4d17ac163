// A load run against a score server: N submissions on loopback, a share of
// them forged, each with the verdict it must get. Reports the time from
// submission to verdict (the server's own clock) and the verdicts a second,
// and fails when any verdict is wrong or missing.
//
//   server_load --port P --offset-file F [--runs 2000] [--forged 10]
//               [--rate 30] [--kill PID --kill-at K] [--threads 2]
//
// The server must run with --rate 0, a --slack of several minutes and
// --clock-offset-file F: the tool asks for every ticket first, records a
// session for each, then moves the server's clock past the play time (F) and
// submits at --rate a second. With --kill, PID (a worker) is killed with
// SIGKILL after K submissions.
//
//   server_load --record
//
// records sessions for another load's client (tests/server_runs/
// several_machines.py): each line in is a seed and a way to forge (-1 for
// none, else 0..7), each line out the run as JSON: its score, its replay and
// the verdict due ("ticket": send it with another player's token).
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/recorded_session.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Planned {
  std::int64_t ticket = 0;
  std::string token;
  std::int64_t score = 0;
  std::string replay;
  std::string expected;  // "verified" or a reason code
  std::int64_t run = 0;
  std::string state, reason;
  std::int64_t latencyMs = 0;
  std::int64_t judgedMs = 0, receivedMs = 0;
};

std::string Arg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == name) return argv[i + 1];
  }
  return fallback;
}

// Forges a recorded run in the i-th of eight ways; returns the reason due.
std::string Forge(int kind, Planned& run, const std::string& otherToken,
                  const std::string& otherReplay) {
  switch (kind % 8) {
    case 0:
      run.score += 1;
      return "score";
    case 1: {
      const std::size_t at = run.replay.find("\n412 +z\n");
      run.replay.replace(at, 8, "\n412 +x\n");
      return "checksum";
    }
    case 2: {
      const std::size_t at = run.replay.find("600 check ") + 10 + 15;
      run.replay[at] = run.replay[at] == '0' ? '1' : '0';
      return "checksum";
    }
    case 3:
      run.replay = otherReplay;
      return "seed";
    case 4:
      run.token = otherToken;
      return "ticket";
    case 5:
      run.replay = run.replay.substr(0, run.replay.find("\n4020 check") + 1) + "end 4000\n";
      return "truncated";
    case 6:
      run.replay = "garbage";
      return "replay";
    default: {  // recorded before replays named their rules
      run.replay.replace(0, run.replay.find("seed "), "hatakebuster-replay 2\n");
      return "version";
    }
  }
}

// The --record mode: a recorded session for each seed read, forged as asked.
int RecordSeeds() {
  std::string previous;
  long long seed = 0;
  int kind = -1;
  while (std::scanf("%lld %d", &seed, &kind) == 2) {
    const hb::testing::RecordedSession session =
        hb::testing::RecordSession(static_cast<std::uint32_t>(seed), 1);
    Planned run;
    run.replay = session.text;
    run.score = session.scores.at(0);
    run.expected = "verified";
    if (kind >= 0) {
      // Another seed's replay: the one before, or one of its own.
      const std::string other =
          previous.empty()
              ? hb::testing::RecordSession(static_cast<std::uint32_t>(seed + 1), 1).text
              : previous;
      run.expected = Forge(kind, run, "", other);
    }
    previous = session.text;
    std::printf("%s\n",
                json{{"score", run.score}, {"replay", run.replay}, {"expected", run.expected}}
                    .dump()
                    .c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--record") return RecordSeeds();
  const int port = std::stoi(Arg(argc, argv, "--port", "8080"));
  const std::string offsetFile = Arg(argc, argv, "--offset-file", "");
  const int runs = std::stoi(Arg(argc, argv, "--runs", "2000"));
  const int forgedPercent = std::stoi(Arg(argc, argv, "--forged", "10"));
  const double rate = std::stod(Arg(argc, argv, "--rate", "30"));
  const int killPid = std::stoi(Arg(argc, argv, "--kill", "0"));
  const int killAt = std::stoi(Arg(argc, argv, "--kill-at", "0"));
  const int threads = std::stoi(Arg(argc, argv, "--threads", "2"));
  if (offsetFile.empty()) {
    std::fprintf(stderr, "server_load: --offset-file is needed\n");
    return 2;
  }
  std::ofstream(offsetFile) << 0 << "\n";
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  auto post = [&](const std::string& path, const json& body, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto result = client.Post(path.c_str(), headers, body.dump(), "application/json");
    if (!result) throw std::runtime_error("no answer to " + path);
    return std::pair(result->status, json::parse(result->body, nullptr, false));
  };
  const std::string suffix = std::to_string(::getpid());
  const std::string token =
      post("/api/v1/players", {{"name", "load" + suffix}}, "").second["token"];
  const std::string other =
      post("/api/v1/players", {{"name", "other" + suffix}}, "").second["token"];

  std::vector<Planned> plan(static_cast<std::size_t>(runs));
  std::vector<std::uint32_t> seeds(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const json ticket = post("/api/v1/tickets", json::object(), token).second;
    plan[i].ticket = ticket["ticket"];
    seeds[i] = ticket["seed"];
    plan[i].token = token;
  }
  std::fprintf(stderr, "server_load: recording %d sessions\n", runs);
  std::vector<std::thread> recorders;
  for (int t = 0; t < threads; ++t) {
    recorders.emplace_back([&, t] {
      for (std::size_t i = static_cast<std::size_t>(t); i < plan.size();
           i += static_cast<std::size_t>(threads)) {
        const hb::testing::RecordedSession session = hb::testing::RecordSession(seeds[i], 1);
        plan[i].replay = session.text;
        plan[i].score = session.scores.at(0);
      }
    });
  }
  for (std::thread& t : recorders) t.join();
  const int every = forgedPercent > 0 ? 100 / forgedPercent : 0;
  int forged = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    plan[i].expected = "verified";
    if (every > 0 && i % static_cast<std::size_t>(every) == static_cast<std::size_t>(every) - 1) {
      plan[i].expected = Forge(forged++, plan[i], other, plan[(i + 1) % plan.size()].replay);
    }
  }
  // The play of a round takes about 137 s: the server's clock is moved on by that.
  std::ofstream(offsetFile) << 140 << "\n";

  std::fprintf(stderr, "server_load: submitting %d runs (%d forged) at %.0f a second\n", runs,
               forged, rate);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < plan.size(); ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<std::int64_t>(
                                              static_cast<double>(i) * 1e6 / rate)));
    const auto [status, body] = post("/api/v1/runs",
                                     {{"ticket", plan[i].ticket},
                                      {"round", 1},
                                      {"score", plan[i].score},
                                      {"replay", plan[i].replay}},
                                     plan[i].token);
    if (status != 202) {
      std::fprintf(stderr, "server_load: run %zu: status %d\n", i, status);
      return 1;
    }
    plan[i].run = body["run"];
    if (killPid > 0 && static_cast<int>(i) + 1 == killAt) {
      std::fprintf(stderr, "server_load: kill -9 %d after %d submissions\n", killPid, killAt);
      kill(killPid, SIGKILL);
    }
  }
  // Waits for every verdict (at most two minutes after the last submission).
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  std::size_t done = 0;
  while (done < plan.size() && Clock::now() < deadline) {
    done = 0;
    for (Planned& p : plan) {
      if (!p.state.empty() && p.state != "pending") {
        ++done;
        continue;
      }
      auto result = client.Get(("/api/v1/runs/" + std::to_string(p.run)).c_str());
      if (!result) continue;
      const json run = json::parse(result->body, nullptr, false);
      p.state = run.value("state", "");
      if (p.state == "pending") continue;
      p.reason = run["reason"].is_string() ? run["reason"].get<std::string>() : "";
      p.receivedMs = run.value("receivedMs", std::int64_t{0});
      p.judgedMs = run.value("judgedMs", std::int64_t{0});
      p.latencyMs = p.judgedMs - p.receivedMs;
      ++done;
    }
    if (done < plan.size()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  int wrong = 0;
  std::vector<std::int64_t> latencies;
  std::int64_t first = INT64_MAX, last = 0;
  for (const Planned& p : plan) {
    const std::string got = p.state == "verified" ? "verified" : p.reason;
    if (got != p.expected) {
      if (++wrong <= 10) {
        std::fprintf(stderr, "server_load: run %lld: %s, not %s\n", static_cast<long long>(p.run),
                     p.state.empty() ? "no verdict" : got.c_str(), p.expected.c_str());
      }
    }
    if (p.judgedMs > 0) {
      latencies.push_back(p.latencyMs);
      first = std::min(first, p.receivedMs);
      last = std::max(last, p.judgedMs);
    }
  }
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double q) {
    return latencies.empty()
               ? 0
               : latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
  };
  const double seconds = static_cast<double>(last - first) / 1000.0;
  std::printf(
      "{\"runs\":%d,\"forged\":%d,\"wrongVerdicts\":%d,\"verdicts\":%zu,\"p50Ms\":%lld,\"p95Ms\":%"
      "lld,"
      "\"maxMs\":%lld,\"verdictsPerSecond\":%.1f}\n",
      runs, forged, wrong, latencies.size(), static_cast<long long>(percentile(0.5)),
      static_cast<long long>(percentile(0.95)), static_cast<long long>(percentile(1.0)),
      seconds > 0 ? static_cast<double>(latencies.size()) / seconds : 0.0);
  return wrong == 0 ? 0 : 1;
}
