/*
 * Counts what the server does and writes the counts out as Prometheus text. Counting maps a route,
 * status, reason or flag to a slot of a fixed table and does a relaxed atomic increment; what a
 * table does not know lands in its last slot, "other". Text() reads the same atomics without a
 * lock, so figures taken under load may be a few events apart. SetRoutes() replaces the tables
 * that Request() indexes, so it has to finish before counting starts.
 */
#include "server/metrics.h"

#include <cstdio>
#include <mutex>

namespace hb::server {
namespace {

// Requests answer in milliseconds; a verification takes a second or so.
const std::vector<double> kLatencyBounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                            0.25,  0.5,    1,     2.5,  5,     10};
// A histogram keeps a reference to its bounds, not a copy, so these lists must outlive it. They
// must rise, because Observe() stops at the first bound that is not below the value.
const std::vector<double> kVerifyBounds = {0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60};

// Every reason a stored verdict can give ("verified" for none) and every
// flag (play_stats.h's, then the arrival's); "other" for anything else.
constexpr std::string_view kReasons[] = {"verified",  "replay",    "version",        "checksum",
                                         "truncated", "frame cap", "cpu cap",        "seed",
                                         "score",     "too fast",  "too slow",       "too large",
                                         "ticket",    "reused",    "verifier fault", "other"};
constexpr std::string_view kFlags[] = {"fast_inputs",    "short_holds", "inhuman_reaction",
                                       "perfect_timing", "foresight",   "late_arrival",
                                       "other"};
constexpr int kReasonCount = static_cast<int>(std::size(kReasons));
constexpr int kFlagCount = static_cast<int>(std::size(kFlags));
// One slot more than the listed statuses, the last for any other: 19 + 1 = 20.
constexpr int kStatusCount = static_cast<int>(ServerMetrics::kStatuses.size()) + 1;
// In the order of ServerMetrics::Limit, since Text() uses one index for both this list and
// refusals_.
constexpr std::string_view kLimits[] = {"reads", "players", "tickets", "runs", "devices"};

template <std::size_t N>
int IndexOf(const std::string_view (&names)[N], std::string_view name) {
  // The loop leaves out the last name, which must therefore be "other": of the 16 reasons, an
  // unknown one gets index 15.
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return static_cast<int>(N) - 1;
}

std::uint64_t Read(const std::atomic<std::uint64_t>& counter) {
  // Relaxed order is enough because no other data is published through a counter.
  return counter.load(std::memory_order_relaxed);
}

// A label's value as the format escapes it: backslash, quote and line feed.
std::string LabelValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Six significant digits without trailing zeros: 0.0025 stays "0.0025" and 10 is "10".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

void Head(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// `labels` comes without braces and without a trailing comma; when empty, the bare name is
// written.
void Sample(std::string& out, std::string_view name, std::string_view labels, std::uint64_t n) {
  out.append(name);
  if (!labels.empty()) out.append("{").append(labels).append("}");
  out.append(" ").append(std::to_string(n)).append("\n");
}

// Atomics can be neither copied nor moved, so they live in an array whose size is fixed when it is
// made.
std::unique_ptr<std::atomic<std::uint64_t>[]> Counters(std::size_t n) {
  auto counters = std::make_unique<std::atomic<std::uint64_t>[]>(n);
  for (std::size_t i = 0; i < n; ++i) counters[i] = 0;
  return counters;
}

}  // namespace

SecondsHistogram::SecondsHistogram(const std::vector<double>& bounds)
    : bounds_(bounds), counts_(Counters(bounds.size() + 1)) {}

// A value equal to a bound belongs to that bound's bucket, as "le" demands. With the latency
// bounds, 0.3 s passes 0.25 and stops at 0.5, index 8; 12 s passes all 13 bounds and lands in the
// extra +Inf slot, index 13.
void SecondsHistogram::Observe(double seconds) {
  std::size_t bucket = 0;
  while (bucket < bounds_.size() && seconds > bounds_[bucket]) ++bucket;
  counts_[bucket].fetch_add(1, std::memory_order_relaxed);
  // Whole microseconds let the sum be an integer atomic. A negative time adds 0, since converting
  // it to unsigned would be undefined.
  const double micros = seconds > 0 ? seconds * 1e6 : 0;
  sumMicros_.fetch_add(static_cast<std::uint64_t>(micros), std::memory_order_relaxed);
}

void SecondsHistogram::Write(std::string& out, std::string_view name,
                             std::string_view labels) const {
  std::uint64_t total = 0;
  const std::string bucket = std::string(name) + "_bucket";
  for (std::size_t i = 0; i <= bounds_.size(); ++i) {
    // Buckets are stored apart and summed here: counts 2, 1, 0 are written as 2, 3, 3. The _count
    // line reuses this total, so it equals the +Inf bucket even while other threads are counting.
    total += Read(counts_[i]);
    const std::string le = i < bounds_.size() ? Number(bounds_[i]) : "+Inf";
    Sample(out, bucket, std::string(labels) + "le=\"" + le + "\"", total);
  }
  std::string plain(labels);
  if (!plain.empty()) plain.pop_back();  // its trailing comma
  out.append(name).append("_sum");
  if (!plain.empty()) out.append("{").append(plain).append("}");
  out.append(" ").append(Number(static_cast<double>(Read(sumMicros_)) / 1e6)).append("\n");
  out.append(name).append("_count");
  if (!plain.empty()) out.append("{").append(plain).append("}");
  out.append(" ").append(std::to_string(total)).append("\n");
}

ServerMetrics::ServerMetrics()
    : verdicts_(Counters(kReasonCount)),
      flags_(Counters(kFlagCount)),
      verification_(kVerifyBounds) {
  // Leaves a table with the single route "other", so that Request() has a valid slot even before
  // the real routes are set.
  SetRoutes({});
}

void ServerMetrics::SetRoutes(const std::vector<std::string>& routes) {
  // Once, before any request is counted: the route table is the same for
  // every server of the process.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // A list of the same length as the present one changes nothing, so a further server in the
  // process does not reset the counters.
  if (!routes_.empty() && routes_.size() == routes.size() + 1) return;
  routes_ = routes;
  routes_.emplace_back("other");
  // One flat array with a row of kStatusCount slots for each route.
  requests_ = Counters(routes_.size() * kStatusCount);
  latency_.clear();
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    latency_.push_back(std::make_unique<SecondsHistogram>(kLatencyBounds));
  }
}

// 404 gives 9, its place in kStatuses; a status not listed, such as 418, gives 19.
int ServerMetrics::StatusIndex(int status) {
  for (std::size_t i = 0; i < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) return static_cast<int>(i);
  }
  return kStatusCount - 1;
}

void ServerMetrics::Request(int route, int status, double seconds) {
  // -1 (no route matched) and indices past the table count as "other", which keeps the array
  // access below in range.
  if (route < 0 || route >= OtherRoute()) route = OtherRoute();
  // Route 2 with status 404 is slot 2 * 20 + 9 = 49.
  Add(requests_[static_cast<std::size_t>(route) * kStatusCount + StatusIndex(status)]);
  latency_[static_cast<std::size_t>(route)]->Observe(seconds);
}

void ServerMetrics::Verdict(std::string_view reason, std::string_view flags, double seconds) {
  Add(verdicts_[IndexOf(kReasons, reason.empty() ? "verified" : reason)]);
  while (!flags.empty()) {
    const std::string_view flag = flags.substr(0, flags.find(','));
    // Drops the flag and its comma. The last flag has no comma, so the minimum keeps the cut
    // within the text: "foresight" has 9 characters, flag.size() + 1 is 10, and 9 are removed,
    // which ends the loop.
    flags.remove_prefix(std::min(flags.size(), flag.size() + 1));
    if (!flag.empty()) Add(flags_[IndexOf(kFlags, flag)]);
  }
  // A verdict given without the verifier has a negative time; it is counted by reason but kept out
  // of the histogram.
  if (seconds >= 0) verification_.Observe(seconds);
}

std::string ServerMetrics::Text(std::int64_t pendingRuns, double oldestPendingSeconds) const {
  std::string out;
  out.reserve(64 * 1024);
  Head(out, "hatakebuster_http_requests_total", "counter",
       "Requests answered by the handlers, by route and status.");
  for (std::size_t r = 0; r < routes_.size(); ++r) {
    const std::string route = "route=\"" + LabelValue(routes_[r]) + "\",";
    for (int s = 0; s < kStatusCount; ++s) {
      const std::uint64_t n = Read(requests_[r * kStatusCount + s]);
      // Routes times 20 statuses would be mostly zeros, so a pair appears only once it has been
      // counted. Reasons, flags and limits further down are written even at 0.
      if (n == 0) continue;
      const std::string status =
          s < kStatusCount - 1 ? std::to_string(kStatuses[static_cast<std::size_t>(s)]) : "other";
      Sample(out, "hatakebuster_http_requests_total", route + "status=\"" + status + "\"", n);
    }
  }
  Head(out, "hatakebuster_http_refusals_total", "counter",
       "Requests the HTTP layer answered itself before any handler, by status: too large (413), "
       "too large a header (431), too slow (408), malformed (400), a full queue (503).");
  for (int s = 0; s < kStatusCount; ++s) {
    const std::uint64_t n = Read(early_[static_cast<std::size_t>(s)]);
    if (n == 0) continue;
    const std::string status =
        s < kStatusCount - 1 ? std::to_string(kStatuses[static_cast<std::size_t>(s)]) : "other";
    Sample(out, "hatakebuster_http_refusals_total", "status=\"" + status + "\"", n);
  }
  Head(out, "hatakebuster_http_request_seconds", "histogram",
       "Time from a request's arrival at its handler to its answer, by route.");
  for (std::size_t r = 0; r < routes_.size(); ++r) {
    // The labels end in a comma here because Write() puts le="..." right after them.
    latency_[r]->Write(out, "hatakebuster_http_request_seconds",
                       "route=\"" + LabelValue(routes_[r]) + "\",");
  }
  Head(out, "hatakebuster_runs_pending", "gauge",
       "Runs waiting for their verdict (-1: the database did not answer).");
  // Written by hand because Sample() takes an unsigned number and this gauge may be -1.
  out.append("hatakebuster_runs_pending ").append(std::to_string(pendingRuns)).append("\n");
  Head(out, "hatakebuster_oldest_pending_run_seconds", "gauge",
       "How long the oldest pending run has waited (0 with none).");
  out.append("hatakebuster_oldest_pending_run_seconds ")
      .append(Number(oldestPendingSeconds))
      .append("\n");
  Head(out, "hatakebuster_verdicts_total", "counter",
       "Verdicts stored by this process's workers, by reason (verified for none).");
  for (int i = 0; i < kReasonCount; ++i) {
    Sample(out, "hatakebuster_verdicts_total", "reason=\"" + LabelValue(kReasons[i]) + "\"",
           Read(verdicts_[i]));
  }
  Head(out, "hatakebuster_verdict_flags_total", "counter",
       "Flags for review on the verdicts stored by this process's workers.");
  for (int i = 0; i < kFlagCount; ++i) {
    Sample(out, "hatakebuster_verdict_flags_total", "flag=\"" + LabelValue(kFlags[i]) + "\"",
           Read(flags_[i]));
  }
  Head(out, "hatakebuster_verification_seconds", "histogram",
       "Wall time of a run's verification in the verifier process.");
  verification_.Write(out, "hatakebuster_verification_seconds", "");
  Head(out, "hatakebuster_database_errors_total", "counter",
       "Database calls that failed or did not answer within their bounds.");
  Sample(out, "hatakebuster_database_errors_total", "", Read(databaseErrors_));
  Head(out, "hatakebuster_rate_limit_refusals_total", "counter",
       "Requests refused with 429 by a rate limit, by limit.");
  for (std::size_t i = 0; i < refusals_.size(); ++i) {
    Sample(out, "hatakebuster_rate_limit_refusals_total",
           "limit=\"" + std::string(kLimits[i]) + "\"", Read(refusals_[i]));
  }
  return out;
}

ServerMetrics& Metrics() {
  // Built on the first call; the language makes that initialization happen once even when threads
  // race for it.
  static ServerMetrics metrics;
  return metrics;
}

}  // namespace hb::server
