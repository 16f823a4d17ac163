// The HTTP side of the score table: the JSON API under /api/v1, the
// server-rendered pages and the browser build (--web-root); it starts the
// workers (workers.h) that verify submitted runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/http.h"
#include "server/page_query.h"
#include "server/pages.h"
#include "server/rate_limit.h"
#include "server/request_bodies.h"
#include "server/storage.h"
#include "server/workers.h"

namespace hb::server {

struct ServerConfig : WorkerConfig {
  std::string host = "127.0.0.1";
  int port = 8080;
  std::string webRoot;        // the browser build, served under /web/
  double ratePerMinute = 60;  // per address and per player, for each of players, tickets, runs
  double rateBurst = 30;
  // GET (and HEAD) requests, per address: this many times the rate and burst
  // above, so that the game's polling and the pages are never limited.
  double readRateFactor = 10;
  // Codes that link a device, tried per address and by everyone together
  // (devices.h; docs/server.md says why so few): a minute's and a burst.
  // --rate 0 turns these off too.
  double linkRatePerMinute = 5;
  double linkRateBurst = 5;
  double linkRateInAllPerMinute = 100;
  double linkRateInAllBurst = 20;
  int threads = 32;  // threads answering requests (HttpLimits::handlerThreads)
  // The HTTP layer's bounds; its body cap and handler threads are set from
  // the above when the server starts.
  HttpLimits http;
  int retryAfterSeconds = 2;     // the Retry-After of a 503 when the database is busy
  std::int64_t ticketAgeMs = 0;  // tests only: tickets are issued as if this long ago
  // Monitoring: who besides loopback may read /metrics and /readyz's
  // details (PeerFilter: "", "any" or a CIDR); /readyz's bounds on the
  // oldest pending run and on the database's answer.
  std::string metricsFrom;
  std::int64_t readyQueueMs = 60000;
  std::int64_t readyDatabaseMs = 2000;
  // A --worker-only process's own port: /healthz, /readyz and /metrics
  // alone, for its verdicts' figures.
  bool monitorOnly = false;
};

class WebRoot;
class PeerFilter;
class VerifierProbe;

class ScoreServer {
 public:
  ScoreServer(Storage& storage, ServerConfig config, Clock clock);
  ~ScoreServer();
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Binds the address; false with a line in `error` when it cannot. The
  // port actually bound (for port 0) is then port().
  bool Bind(std::string& error);
  int port() const { return port_; }
  // Serves until Stop(); starts the workers first.
  void Serve();
  void Stop();

 private:
  // The route table: a named handler for each resource below.
  void Routes();
  // Every request: the read limit, the route, the database's 503 and the
  // pages' security headers.
  void Handle(HttpRequest& request, HttpResponse& response);

  // The handlers, one for each route: the JSON API (players, tickets, runs
  // and their replays, the scores), the pages, the browser build.
  void PostPlayer(const HttpRequest& request, HttpResponse& response);
  void PostTicket(const HttpRequest& request, HttpResponse& response);
  void PostRun(const HttpRequest& request, HttpResponse& response);
  void GetRun(const HttpRequest& request, HttpResponse& response);
  void GetReplay(const HttpRequest& request, HttpResponse& response);
  void GetScores(const HttpRequest& request, HttpResponse& response);
  void GetTablePage(const HttpRequest& request, HttpResponse& response);
  void GetRunPage(const HttpRequest& request, HttpResponse& response);
  void GetFavicon(const HttpRequest& request, HttpResponse& response);
  void GetWebFolder(const HttpRequest& request, HttpResponse& response);  // to /web/
  void GetWebFile(const HttpRequest& request, HttpResponse& response);

  // Monitoring (score_server_health.cpp): the process answers; the
  // database, the verifier and the queue are well; the figures. Count
  // counts an answered request in the figures.
  void GetHealth(const HttpRequest& request, HttpResponse& response);
  void GetReady(const HttpRequest& request, HttpResponse& response);
  void GetMetrics(const HttpRequest& request, HttpResponse& response);
  void Count(const HttpRequest& request, const HttpResponse& response,
             std::chrono::steady_clock::time_point start);
  void StartMonitoring();
  // A run refused as it arrived (another's ticket, a round sent before):
  // its verdict in the figures and the log.
  void RejectedAtOnce(std::int64_t run);
  // Whether the request may read the figures and readiness's checks: from
  // loopback or --metrics-from, and not passed on by a proxy.
  bool Monitor(const HttpRequest& request) const;
  // Counts a refusal of `limiter`; why it refused, for the log line.
  std::string RefusedBy(const RateLimiter& limiter);

  // Standing: a player's data and page; the table's page that `query`
  // asks for, with the table's size when `withTotal` (nullopt when it asks
  // around a run that is not in the table, which NotInTable answers with a
  // 404 that says why); the player of the route's {} and the runs `query`
  // asks for (its limit is the default unless given), or nullopt with a 400
  // or 404 in `response`, as a page when `html`.
  void GetPlayer(const HttpRequest& request, HttpResponse& response);
  void GetPlayerPage(const HttpRequest& request, HttpResponse& response);
  PlayerDailyView PlayerDailyOf(std::int64_t player);
  std::optional<TableView> Table(const PageQuery& query, bool withTotal);
  void NotInTable(std::int64_t run, HttpResponse& response);
  std::optional<PlayerStanding> PlayerOf(const HttpRequest& request, HttpResponse& response,
                                         PlayerQuery& query, bool html);

  // The daily challenge: a day's ticket, the day and its table (with past
  // days and, for a player who shows their token, their streak), a past
  // day's table, as JSON and as pages (/daily and /daily/DAY). DailyOf reads the view of the day
  // named by the route's * (the day of the server's clock when there is
  // none), or gives nullopt with a 400 or 404 in `response`.
  void PostDailyTicket(const HttpRequest& request, HttpResponse& response);
  void GetDaily(const HttpRequest& request, HttpResponse& response);
  void GetDailyDay(const HttpRequest& request, HttpResponse& response);
  void GetDailyPage(const HttpRequest& request, HttpResponse& response);
  std::optional<DailyView> DailyOf(const HttpRequest& request, HttpResponse& response, bool html);
  // A player's devices (score_server_devices.cpp): a one-time code made
  // with a token, a new device's token for a code, the devices listed, one
  // revoked.
  void PostLinkCode(const HttpRequest& request, HttpResponse& response);
  void PostDevice(const HttpRequest& request, HttpResponse& response);
  void GetDevices(const HttpRequest& request, HttpResponse& response);
  void DeleteDevice(const HttpRequest& request, HttpResponse& response);

  // A ticket for the request's player: the day's seed when `daily`.
  void GiveTicket(const HttpRequest& request, HttpResponse& response, bool daily);
  // A ticket on the seed of the run `race` names, with that run's replay.
  void RaceTicket(std::int64_t player, const RaceChoice& race, std::int64_t now,
                  HttpResponse& response);
  // The secret the days' seeds come from, read (or made) once.
  std::string DailySecretKey();

  // The player behind the request's bearer token, or nullopt with a 401 in
  // `response`; the token's hash in `tokenHash` when asked for.
  std::optional<std::int64_t> Authorise(const HttpRequest& request, HttpResponse& response,
                                        std::string* tokenHash = nullptr);
  // Takes one request of `key` from `limiter`; false with a 429 in
  // `response` when none is left.
  bool Allowed(RateLimiter& limiter, const std::string& key, std::int64_t now,
               HttpResponse& response);

  Storage& storage_;
  ServerConfig config_;
  Clock clock_;
  HttpRouter router_;
  std::unique_ptr<WebRoot> webRoot_;
  std::unique_ptr<HttpServer> http_;
  int port_ = 0;
  RateLimiter readsByAddress_, playersByAddress_, ticketsByAddress_, ticketsByPlayer_,
      runsByAddress_, runsByPlayer_, codesByPlayer_, linksByAddress_, linksInAll_;
  WorkerPool workers_;
  std::mutex dailyMutex_;
  std::string dailySecret_;  // under dailyMutex_; "" until first read
  std::unique_ptr<PeerFilter> monitors_;
  std::unique_ptr<VerifierProbe> verifierProbe_;
  std::vector<int> routeMetric_;  // the router's routes' indices in Metrics()
  bool stopping_ = false;         // under stopMutex_
  std::mutex stopMutex_;
};

}  // namespace hb::server
