// The server's figures for monitoring, in Prometheus' text format: requests
// by route and status, their latency by route, verdicts by reason and by
// flag, verification seconds, database errors and rate-limit refusals.
// Every label set is fixed in advance (the route table's patterns, a list
// of statuses, the verdicts' reasons and flags), so that counting is an
// atomic increment with nothing allocated, and no client can make a series.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hb::server {

// A histogram of seconds on fixed buckets: counts per bucket (made
// cumulative when written), their sum in microseconds and their count.
class SecondsHistogram {
 public:
  explicit SecondsHistogram(const std::vector<double>& bounds);
  void Observe(double seconds);
  // Appends the _bucket, _sum and _count lines of `name` with `labels`
  // ("" or `route="/x",` with its trailing comma).
  void Write(std::string& out, std::string_view name, std::string_view labels) const;

 private:
  const std::vector<double>& bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  // bounds_.size() + 1 (+Inf)
  std::atomic<std::uint64_t> sumMicros_{0};
};

// What the route counters are indexed by: the route table's patterns, and
// "other" for requests that fit no route.
class ServerMetrics {
 public:
  // The statuses counted each on their own; any other is counted as "other".
  static constexpr std::array<int, 19> kStatuses = {200, 201, 202, 204, 301, 304, 400,
                                                    401, 403, 404, 405, 408, 409, 413,
                                                    416, 429, 431, 500, 503};
  // The rate limits that refuse: reads by address, then each writing
  // route's limits by address and by player.
  enum class Limit { Reads, Players, Tickets, Runs, Devices, kCount };

  ServerMetrics();

  // The routes, as "METHOD PATTERN" labels; set once before serving.
  // Their indices are their places in the list; OtherRoute() comes after.
  void SetRoutes(const std::vector<std::string>& routes);
  int OtherRoute() const { return static_cast<int>(routes_.size()) - 1; }

  void Request(int route, int status, double seconds);
  // A request the HTTP layer answered itself, before any handler.
  void RefusedEarly(int status) { Add(early_[static_cast<std::size_t>(StatusIndex(status))]); }
  void Refused(Limit limit) { Add(refusals_[static_cast<int>(limit)]); }
  void DatabaseError() { Add(databaseErrors_); }
  // A verdict stored: its reason ("" for verified) and its flags (joined
  // by commas), and how long the verifier took (below 0 for a verdict
  // given without it).
  void Verdict(std::string_view reason, std::string_view flags, double seconds);

  // The exposition, with the gauges that are read at the time of asking.
  std::string Text(std::int64_t pendingRuns, double oldestPendingSeconds) const;

 private:
  static void Add(std::atomic<std::uint64_t>& counter) {
    counter.fetch_add(1, std::memory_order_relaxed);
  }
  static int StatusIndex(int status);

  std::vector<std::string> routes_;  // the last is "other"
  // [route][status]: requests; the histograms by route.
  std::unique_ptr<std::atomic<std::uint64_t>[]> requests_;
  std::vector<std::unique_ptr<SecondsHistogram>> latency_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> verdicts_;  // by reason (kReasons)
  std::unique_ptr<std::atomic<std::uint64_t>[]> flags_;     // by flag (kFlags)
  SecondsHistogram verification_;
  std::atomic<std::uint64_t> databaseErrors_{0};
  std::array<std::atomic<std::uint64_t>, static_cast<int>(Limit::kCount)> refusals_{};
  std::array<std::atomic<std::uint64_t>, kStatuses.size() + 1> early_{};  // by status
};

// The process's figures: the score server's requests and its workers'
// verdicts go to the same one.
ServerMetrics& Metrics();

}  // namespace hb::server
