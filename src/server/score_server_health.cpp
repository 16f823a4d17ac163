// The score server's monitoring: /healthz, /readyz, /metrics, and the
// figures of every answered request.
#include <nlohmann/json.hpp>

#include "server/health.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/score_server.h"

namespace hb::server {
namespace {

using nlohmann::json;

// Gathers the server's state from the Metrics() counters, the storage's pending queue and the
// verifier probe, and decides who may see it. Count, RefusedBy and RejectedAtOnce feed the
// counters that GetMetrics prints, while GetReady turns the queue and the probe into checks.
// StartMonitoring must have run before Monitor, GetReady or GetMetrics is called, since Monitor
// dereferences monitors_. A storage exception is caught here and becomes a counted error, not a
// failed request. SecondsSince uses the steady clock, so a change of the system time does not
// distort a duration.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The header's mere presence refuses, whatever its value, even for an address that the filter
// allows.
bool ScoreServer::Monitor(const HttpRequest& req) const {
  // A request that a proxy passed on is a client's, whatever the proxy's
  // own address (loopback, often).
  return req.Header("x-forwarded-for") == nullptr && monitors_->Allows(req.remoteAddress);
}

// Throws std::invalid_argument when the network given cannot be parsed, so a mistyped option is
// not taken for an empty one.
void ScoreServer::StartMonitoring() {
  std::optional<PeerFilter> filter = PeerFilter::Parse(config_.metricsFrom);
  if (!filter) throw std::invalid_argument("--metrics-from: not a network: " + config_.metricsFrom);
  monitors_ = std::make_unique<PeerFilter>(*filter);
  // Only a server that verifies needs its verifier; the check starts it at
  // most every 10 s.
  if (config_.workers > 0) {
    // Stays null without workers; GetReady then reports the verifier as not run here and does not
    // count that against readiness.
    verifierProbe_ = std::make_unique<VerifierProbe>(
        config_.verifier.program, std::chrono::milliseconds(2000), std::chrono::seconds(10));
  }
}

// The limiter is recognised by its address, not its contents, so callers must pass the member
// itself: a copy would match no row.
std::string ScoreServer::RefusedBy(const RateLimiter& limiter) {
  struct Kind {
    const RateLimiter* limiter;
    ServerMetrics::Limit limit;
    const char* what;
  };
  // Several limiters share one figure, and only the text tells them apart: a refusal by
  // codesByPlayer_ counts under Devices and gives "rate limit: codes by player". A new limiter
  // needs a row here to be counted.
  const Kind kinds[] = {
      {&readsByAddress_, ServerMetrics::Limit::Reads, "reads by address"},
      {&playersByAddress_, ServerMetrics::Limit::Players, "registrations by address"},
      {&ticketsByAddress_, ServerMetrics::Limit::Tickets, "tickets by address"},
      {&ticketsByPlayer_, ServerMetrics::Limit::Tickets, "tickets by player"},
      {&runsByAddress_, ServerMetrics::Limit::Runs, "runs by address"},
      {&runsByPlayer_, ServerMetrics::Limit::Runs, "runs by player"},
      {&codesByPlayer_, ServerMetrics::Limit::Devices, "codes by player"},
      {&linksByAddress_, ServerMetrics::Limit::Devices, "codes tried by address"},
      {&linksInAll_, ServerMetrics::Limit::Devices, "codes tried in all"},
  };
  for (const Kind& kind : kinds) {
    if (kind.limiter != &limiter) continue;
    Metrics().Refused(kind.limit);
    return std::string("rate limit: ") + kind.what;
  }
  return "rate limit";
}

void ScoreServer::RejectedAtOnce(std::int64_t id) {
  // The run is stored: a database that fails now costs only its reason here.
  std::optional<RunRow> run;
  try {
    run = storage_.Run(id);
  } catch (const std::exception&) {
    Metrics().DatabaseError();
  }
  // Empty both when the read failed and when no run was found; the verdict is counted and logged
  // either way.
  const std::string reason = run ? run->reason : "";
  Metrics().Verdict(reason, "", -1);
  LogEvent("info", "verdict",
           "run " + std::to_string(id) + ": rejected as it arrived (" + reason + ": " +
               (run ? run->detail : "") + ")",
           {{"run", id},
            {"state", "rejected"},
            {"reason", reason},
            {"detail", run ? run->detail : ""},
            {"flags", ""}});
}

void ScoreServer::Count(const HttpRequest& req, const HttpResponse& res,
                        std::chrono::steady_clock::time_point start) {
  // A route index that is negative or past the table is counted under -1, so the vector is never
  // read out of range.
  const int route = req.route >= 0 && req.route < static_cast<int>(routeMetric_.size())
                        ? routeMetric_[static_cast<std::size_t>(req.route)]
                        : -1;
  Metrics().Request(route, res.status, SecondsSince(start));
}

// Touches neither the database nor the verifier, so it still answers 200 when /readyz gives 503.
void ScoreServer::GetHealth(const HttpRequest&, HttpResponse& res) {
  res.Set(200, "text/plain; charset=utf-8", "ok\n");
}

void ScoreServer::GetReady(const HttpRequest& req, HttpResponse& res) {
  json checks = json::object();
  bool ready = true;
  // An empty string means the check passed; one failure is enough to make the whole answer not
  // ready.
  auto check = [&](const char* name, const std::string& failure) {
    checks[name] = failure.empty() ? json("ok") : json(failure);
    ready &= failure.empty();
  };
  // The database: the queue's one statement, within its bound.
  std::string database, queue;
  // One call of Pending() serves two checks: the time it takes judges the database, and what it
  // returns judges the queue.
  const auto start = std::chrono::steady_clock::now();
  try {
    const PendingQueue pending = storage_.Pending();
    const double seconds = SecondsSince(start);
    if (seconds * 1000 > static_cast<double>(config_.readyDatabaseMs)) {
      database = "the database answered in " + std::to_string(static_cast<int>(seconds * 1000)) +
                 " ms, past " + std::to_string(config_.readyDatabaseMs);
    }
    // With nothing pending the wait is 0 and oldestMs is not used. A run 90000 ms old against the
    // default bound of 60000 fails as "has waited 90 s, past 60".
    const std::int64_t waited = pending.runs > 0 ? clock_() - pending.oldestMs : 0;
    if (waited > config_.readyQueueMs) {
      queue = "the oldest of " + std::to_string(pending.runs) + " pending runs has waited " +
              std::to_string(waited / 1000) + " s, past " +
              std::to_string(config_.readyQueueMs / 1000);
    }
  } catch (const std::exception& e) {
    Metrics().DatabaseError();
    database = std::string("the database did not answer: ") + e.what();
    queue = "unknown: the database did not answer";
  }
  check("database", database);
  if (verifierProbe_) {
    check("verifier", verifierProbe_->Check());
  } else {
    // Written directly, not through check, which would take any text as a failure.
    checks["verifier"] = "not run here (--workers 0)";
  }
  check("queue", queue);
  json body = {{"ready", ready}};
  // Others learn only whether it is ready.
  if (Monitor(req)) body["checks"] = checks;
  res.Set(ready ? 200 : 503, "application/json",
          body.dump(-1, ' ', false, json::error_handler_t::replace));
  // The log gets the failed checks even when the client was told only that the server is not
  // ready.
  if (!ready)
    res.logNote = "not ready: " + checks.dump(-1, ' ', false, json::error_handler_t::replace);
}

void ScoreServer::GetMetrics(const HttpRequest& req, HttpResponse& res) {
  if (!Monitor(req)) {
    SetJsonError(res, 403, "the figures are for this machine only (see --metrics-from)");
    return;
  }
  PendingQueue pending;
  try {
    pending = storage_.Pending();
  } catch (const std::exception&) {
    // The figures still come; the gauges say nothing is known as -1.
    Metrics().DatabaseError();
    pending.runs = -1;
  }
  // In seconds, with the fraction kept: 4500 ms gives 4.5. It is 0 for an empty queue and also
  // after a failed read, when runs is -1.
  const double oldest =
      pending.runs > 0 ? static_cast<double>(clock_() - pending.oldestMs) / 1000 : 0;
  res.Set(200, "text/plain; version=0.0.4; charset=utf-8", Metrics().Text(pending.runs, oldest));
}

}  // namespace hb::server
