/*
 * Answers the HTTP requests of a game's score service: registering players, giving tickets, taking
 * in runs, showing the score table and the daily challenge, and monitoring. The constructor fills
 * the router and gives the HTTP layer a callback to Handle, which limits reads by address,
 * dispatches to a handler, adds the common headers and counts the answer. A client gets a ticket
 * with a seed, then submits a run for it; PostRun stores the run and wakes the workers, and the
 * client asks for the outcome later. Handlers share the storage, the rate limiters and a cached
 * daily secret under its own mutex. Bind comes before Serve, and Stop may come from another
 * thread.
 */
#include "server/score_server.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/rank_titles.h"
#include "replay/replay_file.h"
#include "server/daily.h"
#include "server/devices.h"
#include "server/health.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/moderation.h"
#include "server/names.h"
#include "server/page_query.h"
#include "server/pages.h"
#include "server/play_figures.h"
#include "server/race.h"
#include "server/request_bodies.h"
#include "server/tokens.h"
#include "server/web_root.h"
#include "server/workers.h"

namespace hb::server {
namespace {

using nlohmann::json;

// A request body holds at most a replay of kMaxReplayBytes, escaped in JSON
// (a newline becomes two characters), and a few fields.
constexpr std::size_t kMaxBodyBytes = 2 * kMaxReplayBytes + 4096;

// The server's own pages: no script, their one inline style sheet, links
// only to this server.
constexpr const char* kPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// Bytes that are not valid UTF-8 are replaced instead of making the library throw, so an odd name
// or reason in a row cannot turn an answer into an exception.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Reply(HttpResponse& res, int status, const json& body) {
  res.Set(status, "application/json", Dump(body));
}

void Error(HttpResponse& res, int status, const std::string& message) {
  SetJsonError(res, status, message);
}

void Html(HttpResponse& res, int status, std::string page) {
  res.Set(status, "text/html; charset=utf-8", std::move(page));
}

// How a judged run was played, and its flags for review ("" for none).
void AddPlay(const RunRow& run, json& body) {
  body["flags"] = run.flags;
  // The key is there either way: a run without frames has null, so clients need not test for a
  // missing field.
  body["play"] = run.play.frames > 0 ? PlayForPeople(run.play) : json();
}

// What the moderators hid answers 410 Gone, saying so and nothing more.
constexpr const char* kHiddenError = "hidden by the moderators";

json RunJson(const RunRow& run) {
  // Returns before the name, the reason or the score is read. GetPlayer relies on this for the
  // runs it lists, as it does not filter out hidden ones itself.
  if (run.state == "hidden") return json{{"run", run.id}, {"state", run.state}};
  // The nullable keys are laid out first and filled in below as the state allows. A pending run
  // therefore shows a null score and rank, while judgedMs, detail, title and rules are left out
  // until there is something to say.
  json body = {{"run", run.id},        {"state", run.state}, {"round", run.round},
               {"player", run.player}, {"name", run.name},   {"claimedScore", run.claimedScore},
               {"reason", nullptr},    {"score", nullptr},   {"maxCombo", nullptr},
               {"hitRate", nullptr},   {"rank", nullptr},    {"receivedMs", run.receivedMs}};
  if (run.judgedMs != 0) body["judgedMs"] = run.judgedMs;
  if (!run.reason.empty()) {
    body["reason"] = run.reason;
    body["detail"] = run.detail;
  }
  // The score here is the judged one; claimedScore above is what the client sent and is shown for
  // a run in any state but hidden.
  if (run.state == "verified") {
    body["score"] = run.score;
    body["maxCombo"] = run.maxCombo;
    body["hitRate"] = run.hitRate;
    body["rank"] = run.rank;
    body["title"] = RankTitle(run.score);
    body["rules"] = run.rules;
  }
  AddPlay(run, body);
  return body;
}

// A row of the table.
json ScoreJson(const RunRow& row) {
  return json{{"rank", row.rank},       {"run", row.id},
              {"player", row.player},   {"name", row.name},
              {"score", row.score},     {"maxCombo", row.maxCombo},
              {"hitRate", row.hitRate}, {"receivedMs", row.receivedMs}};
}

// The rows of the table's page, and the runs of a player's page.
constexpr std::int64_t kTablePageRows = 50;
constexpr std::int64_t kPlayerPageRuns = 20;
// The rows of a day's table, the past days listed with today's, and the
// days of a player's read for their streak.
constexpr std::int64_t kDailyRows = 100;
// The query asks for one day more than this, which tells whether older days remain.
constexpr std::int64_t kDailyPastDays = 14;
constexpr std::int64_t kStreakDays = 400;
// The latest days of the daily challenge on a player's page and in its API.
constexpr std::int64_t kPlayerDailyDays = 14;

// The run named by the route's {} part, if there is one.
std::optional<RunRow> RunOf(Storage& storage, const HttpRequest& req) {
  std::int64_t id = 0;
  // A malformed id and an unknown one both come back as nullopt, so the callers answer 404 to
  // either.
  if (req.matches.empty() || !ParseId(req.matches[0], id)) return std::nullopt;
  return storage.Run(id);
}

HttpLimits LimitsOf(const ServerConfig& config) {
  HttpLimits limits = config.http;
  // These two replace whatever config.http holds: the body limit has to follow the replay limit,
  // and the thread count is the server's own setting.
  limits.maxBodyBytes = kMaxBodyBytes;
  limits.handlerThreads = config.threads;
  return limits;
}

}  // namespace

// The read limiter scales both the rate and the burst by the same factor: 30 a minute with a
// factor of 10 allows 300. The link limiters have rates of their own but get 0 when ratePerMinute
// is 0, so that one setting governs them too.
ScoreServer::ScoreServer(Storage& storage, ServerConfig config, Clock clock)
    : storage_(storage),
      config_(std::move(config)),
      clock_(std::move(clock)),
      readsByAddress_(config_.ratePerMinute * config_.readRateFactor,
                      config_.rateBurst * config_.readRateFactor),
      playersByAddress_(config_.ratePerMinute, config_.rateBurst),
      ticketsByAddress_(config_.ratePerMinute, config_.rateBurst),
      ticketsByPlayer_(config_.ratePerMinute, config_.rateBurst),
      runsByAddress_(config_.ratePerMinute, config_.rateBurst),
      runsByPlayer_(config_.ratePerMinute, config_.rateBurst),
      codesByPlayer_(config_.ratePerMinute, config_.rateBurst),
      linksByAddress_(config_.ratePerMinute > 0 ? config_.linkRatePerMinute : 0,
                      config_.linkRateBurst),
      linksInAll_(config_.ratePerMinute > 0 ? config_.linkRateInAllPerMinute : 0,
                  config_.linkRateInAllBurst),
      workers_(storage_, config_, clock_) {
  // The routes are in place before the HTTP layer is made, so its callback cannot meet a
  // half-filled router.
  StartMonitoring();
  Routes();
  http_ = std::make_unique<HttpServer>(
      LimitsOf(config_), [this](HttpRequest& req, HttpResponse& res) { Handle(req, res); },
      [](const std::string& line) { LogLine("%s", line.c_str()); },
      [](int status) { Metrics().RefusedEarly(status); });
}

// The HTTP callback and the routes hold `this`, so serving must end before the members go.
// Stopping again after an earlier Stop is expected here.
ScoreServer::~ScoreServer() { Stop(); }

bool ScoreServer::Bind(std::string& error) {
  // The folder is opened here and not in the constructor, so that a failure becomes an error text
  // for the caller. One that is already open is kept if Bind is tried again.
  if (!config_.webRoot.empty() && !webRoot_) {
    try {
      webRoot_ = std::make_unique<WebRoot>(config_.webRoot);
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
  }
  if (!http_->Bind(config_.host, config_.port, error)) return false;
  // Serve logs this port, the one the HTTP layer reports after binding, and not the configured
  // one.
  port_ = http_->port();
  return true;
}

void ScoreServer::Serve() {
  {
    // Starting the workers under the mutex that Stop takes leaves two outcomes: Stop came first
    // and nothing starts, or it comes later and finds workers to stop. The lock is given up before
    // Run, because a Stop that had to wait for serving to end could never end it.
    std::lock_guard lock(stopMutex_);
    if (stopping_) return;
    workers_.Start();
  }
  LogEvent("info", "start",
           "serving on http://" + config_.host + ":" + std::to_string(port_) + "/ with " +
               std::to_string(config_.workers) + " worker(s)",
           {{"listen", config_.host + ":" + std::to_string(port_)}, {"workers", config_.workers}});
  http_->Run();
  LogEvent("info", "stop", "stopped serving",
           {{"listen", config_.host + ":" + std::to_string(port_)}});
}

void ScoreServer::Stop() {
  // A signal's thread and the main thread may both stop the server.
  std::lock_guard lock(stopMutex_);
  // Never set back to false, so a Serve that comes after a Stop returns without starting anything.
  stopping_ = true;
  http_->Stop();
  workers_.Stop();
}

void ScoreServer::Routes() {
  using Handler = void (ScoreServer::*)(const HttpRequest&, HttpResponse&);
  struct Route {
    const char* method;
    const char* path;
    Handler handler;
    bool web;  // only with --web-root
  };
  static constexpr Route kRoutes[] = {
      {"POST", "/api/v1/players", &ScoreServer::PostPlayer, false},
      {"POST", "/api/v1/tickets", &ScoreServer::PostTicket, false},
      {"POST", "/api/v1/daily/tickets", &ScoreServer::PostDailyTicket, false},
      {"GET", "/api/v1/daily", &ScoreServer::GetDaily, false},
      {"GET", "/api/v1/daily/*", &ScoreServer::GetDailyDay, false},
      {"GET", "/daily", &ScoreServer::GetDailyPage, false},
      {"GET", "/daily/*", &ScoreServer::GetDailyPage, false},
      {"POST", "/api/v1/runs", &ScoreServer::PostRun, false},
      {"GET", "/api/v1/runs/{}", &ScoreServer::GetRun, false},
      {"GET", "/api/v1/runs/{}/replay", &ScoreServer::GetReplay, false},
      {"GET", "/api/v1/scores", &ScoreServer::GetScores, false},
      {"GET", "/api/v1/players/{}", &ScoreServer::GetPlayer, false},
      {"POST", "/api/v1/players/me/codes", &ScoreServer::PostLinkCode, false},
      {"GET", "/api/v1/players/me/devices", &ScoreServer::GetDevices, false},
      {"DELETE", "/api/v1/players/me/devices/{}", &ScoreServer::DeleteDevice, false},
      {"POST", "/api/v1/devices", &ScoreServer::PostDevice, false},
      {"GET", "/players/{}", &ScoreServer::GetPlayerPage, false},
      {"GET", "/", &ScoreServer::GetTablePage, false},
      {"GET", "/runs/{}", &ScoreServer::GetRunPage, false},
      {"GET", "/favicon.ico", &ScoreServer::GetFavicon, false},
      {"GET", "/web", &ScoreServer::GetWebFolder, true},
      {"GET", "/web/*", &ScoreServer::GetWebFile, true},
      {"GET", "/healthz", &ScoreServer::GetHealth, false},
      {"GET", "/readyz", &ScoreServer::GetReady, false},
      {"GET", "/metrics", &ScoreServer::GetMetrics, false},
  };
  // The figures know every route, served here or not, by its pattern.
  std::vector<std::string> labels;
  for (const Route& route : kRoutes) labels.push_back(std::string(route.method) + " " + route.path);
  Metrics().SetRoutes(labels);
  for (const Route& route : kRoutes) {
    if (route.web && config_.webRoot.empty()) continue;
    // The monitoring routes are told apart by their handler, so a new one must be added to this
    // test or monitorOnly will leave it out.
    const bool monitoring = route.handler == &ScoreServer::GetHealth ||
                            route.handler == &ScoreServer::GetReady ||
                            route.handler == &ScoreServer::GetMetrics;
    if (config_.monitorOnly && !monitoring) continue;
    // Entry n is the kRoutes index of the nth route added, and skipped routes make the two differ:
    // without a web root /healthz is at position 20 in the router but index 22 in kRoutes. There
    // must be exactly one entry for each call of Add.
    routeMetric_.push_back(static_cast<int>(&route - kRoutes));
    router_.Add(route.method, route.path,
                [this, handler = route.handler](const HttpRequest& req, HttpResponse& res) {
                  (this->*handler)(req, res);
                });
  }
}

void ScoreServer::Handle(HttpRequest& req, HttpResponse& res) {
  const auto start = std::chrono::steady_clock::now();
  // Only reads are limited here. The handlers that register players, give tickets and take runs
  // use limiters of their own, so a POST does not use up the read allowance.
  const bool read = req.method == "GET" || req.method == "HEAD";
  if (read && !Allowed(readsByAddress_, AddressKey(req.remoteAddress), clock_(), res)) {
    // The handler will not run, but the route is still looked up so that the refusal can be
    // counted under its pattern.
    req.route = router_.Find(req);
    Count(req, res, start);
    return;
  }
  try {
    router_.Dispatch(req, res);
  } catch (const StorageUnavailable& e) {
    Metrics().DatabaseError();
    // The handler may have failed halfway, so its headers and body are dropped before the 503 is
    // written. This answer then goes on to the common headers and the count below.
    res = HttpResponse();
    Error(res, 503, "the database is busy; try again");
    res.headers.emplace_back("Retry-After", std::to_string(config_.retryAfterSeconds));
    res.logNote = std::string("the database is unavailable: ") + e.what();
  } catch (...) {
    // The HTTP layer answers it with a 500 and its id.
    HttpResponse failed;
    // The real answer is written further out, after the exception has left this method, so a
    // stand-alone 500 is counted here. Without it failed requests would be missing from the
    // figures.
    failed.status = 500;
    Count(req, failed, start);
    throw;
  }
  // Every answer: no guessing of types; the pages: their policy.
  res.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (res.contentType.starts_with("text/html")) {
    res.headers.emplace_back("Referrer-Policy", "same-origin");
    bool hasPolicy = false;
    // A handler that has set its own policy keeps it. Adding a second header would not replace the
    // first: browsers enforce both, and the page would be held to the stricter mix.
    for (const auto& header : res.headers) hasPolicy |= header.first == "Content-Security-Policy";
    if (!hasPolicy) res.headers.emplace_back("Content-Security-Policy", kPagePolicy);
  }
  Count(req, res, start);
}

// Gives the player's id, or nullopt with a complete 401 or 403 already in `res`, so a caller only
// has to return.
std::optional<std::int64_t> ScoreServer::Authorise(const HttpRequest& req, HttpResponse& res,
                                                   std::string* tokenHash) {
  std::string token;
  const std::string* header = req.Header("authorization");
  if (header == nullptr || !ParseBearer(*header, token)) {
    Error(res, 401, "a token is needed: Authorization: Bearer TOKEN");
    return std::nullopt;
  }
  const std::string hash = HashToken(token);
  // Filled before the lookup, so it is set even for a token that is then refused; it means a known
  // device only when a player is returned.
  if (tokenHash != nullptr) *tokenHash = hash;
  std::optional<std::int64_t> player = storage_.PlayerByTokenHash(hash);
  if (player) return player;
  // A banned player's token is kept under a prefix no hash has (moderation.h).
  if (storage_.PlayerByTokenHash(kBannedTokenPrefix + hash))
    Error(res, 403, "this player is banned");
  else
    Error(res, 401, "unknown token");
  return std::nullopt;
}

// On a refusal the 429 and its log note are already in `res`. The time is passed in so that a
// handler with two limits measures both against the same moment.
bool ScoreServer::Allowed(RateLimiter& limiter, const std::string& key, std::int64_t now,
                          HttpResponse& res) {
  if (limiter.Allow(key, now)) return true;
  Error(res, 429, "too many requests; try again later");
  res.logNote = RefusedBy(limiter);
  return false;
}

void ScoreServer::PostPlayer(const HttpRequest& req, HttpResponse& res) {
  const std::int64_t now = clock_();
  if (!Allowed(playersByAddress_, AddressKey(req.remoteAddress), now, res)) return;
  std::string raw, error;
  std::optional<CheckedName> name;
  // The order matters: the name is checked only once the body has been parsed, and whichever step
  // fails leaves its message in `error`.
  if (!ParsePlayerBody(req.body, raw, error) || !(name = CheckPlayerName(raw, error))) {
    Error(res, 400, error);
    return;
  }
  const std::string token = NewToken();
  // Storage gets the hash only, so this reply is the one time the token is shown. Whether a name
  // is taken is learnt from the insert itself; a separate check beforehand could let two requests
  // through with the same name.
  const std::optional<std::int64_t> id = storage_.CreatePlayer(name->name, HashToken(token), now);
  if (!id) {
    Error(res, 409, "the name is taken");
    res.logNote = "the name is taken: " + name->name;
    return;
  }
  LogEvent("info", "player_registered", "player " + std::to_string(*id) + " registered",
           {{"player", *id}, {"address", req.remoteAddress}});
  Reply(res, 201, json{{"player", *id}, {"token", token}});
}

void ScoreServer::PostTicket(const HttpRequest& req, HttpResponse& res) {
  GiveTicket(req, res, false);
}

// `daily` comes from the route and `asked` from the body, and either one makes the ticket a daily
// one. The clock is read once, so the limits, the ticket's age and the day agree even if midnight
// passes meanwhile.
void ScoreServer::GiveTicket(const HttpRequest& req, HttpResponse& res, bool daily) {
  const std::int64_t now = clock_();
  // The address limit comes first because it needs no database. The player's limit has to wait for
  // Authorise, which finds out who is asking.
  if (!Allowed(ticketsByAddress_, AddressKey(req.remoteAddress), now, res)) return;
  std::string tokenHash;
  const std::optional<std::int64_t> player = Authorise(req, res, &tokenHash);
  if (!player || !Allowed(ticketsByPlayer_, std::to_string(*player), now, res)) return;
  bool asked = false;
  std::string error;
  if (!ParseTicketBody(req.body, asked, error)) {
    Error(res, 400, error);
    return;
  }
  // A device's list says when each last started a round.
  TouchDevice(storage_, tokenHash, now);
  // The same body is read a second time, now for its race field.
  RaceChoice race;
  if (!ParseTicketRace(req.body, race, error)) {
    Error(res, 400, error);
    return;
  }
  if (race.kind != RaceChoice::Kind::None) {
    // A daily seed is fixed by the day and a race needs the raced run's seed, so one ticket cannot
    // be both.
    if (daily || asked) {
      Error(res, 400, "a daily ticket races no run");
      return;
    }
    RaceTicket(*player, race, now, res);
    return;
  }
  if (!daily && !asked) {
    const std::uint32_t seed = RandomSeed();
    // The last argument is a moment and not a duration: at time 1,000,000 with an age of 600,000
    // it is 400,000.
    const std::int64_t ticket = storage_.CreateTicket(*player, seed, now - config_.ticketAgeMs);
    Reply(res, 201, json{{"ticket", ticket}, {"seed", seed}});
    return;
  }
  // The day is the clock's when the ticket is asked for: the seed of a day
  // is given out from its first millisecond to its last, never before.
  const std::int64_t day = DayOf(now);
  // The seed depends on the secret and the day alone, so everyone who asks on the same day gets
  // the same one.
  const std::uint32_t seed = DailySeed(DailySecretKey(), day);
  const std::int64_t ticket =
      storage_.CreateDailyTicket(*player, seed, now - config_.ticketAgeMs, day);
  Reply(res, 201,
        json{{"ticket", ticket},
             {"seed", seed},
             {"daily", DayText(day)},
             {"endsMs", DayEndMs(day)},
             {"deadlineMs", DailyDeadlineMs(config_.verifier.arrival, day)}});
}

void ScoreServer::RaceTicket(std::int64_t player, const RaceChoice& race, std::int64_t now,
                             HttpResponse& res) {
  RaceRefusal refusal;
  // When there is no run to race, `refusal` carries the status and the text to answer with.
  std::optional<RacedRun> raced = FindRacedRun(storage_, player, race, refusal);
  if (!raced) {
    Error(res, refusal.status, refusal.error);
    return;
  }
  // An everyday ticket on the raced run's seed: its runs are judged and
  // ranked as any other (docs/server.md, Racing a run).
  const std::int64_t ticket = storage_.CreateTicket(player, raced->seed, now - config_.ticketAgeMs);
  // A reference into `raced`, which has to outlive the reply. Only the replay is moved out below;
  // the fields read through `run` stay as they are.
  const RunRow& run = raced->run;
  Reply(res, 201,
        json{{"ticket", ticket},
             {"seed", raced->seed},
             {"race",
              {{"run", run.id},
               {"player", run.player},
               {"name", run.name},
               {"round", run.round},
               {"score", run.score},
               {"rank", run.rank},
               {"replay", std::move(raced->replay)}}}});
}

// Takes in a run without judging it. The checks go from cheap to costly: address limit, token,
// player limit, then the body.
void ScoreServer::PostRun(const HttpRequest& req, HttpResponse& res) {
  const std::int64_t now = clock_();
  if (!Allowed(runsByAddress_, AddressKey(req.remoteAddress), now, res)) return;
  const std::optional<std::int64_t> player = Authorise(req, res);
  if (!player || !Allowed(runsByPlayer_, std::to_string(*player), now, res)) return;
  RunBody body;
  std::string error;
  if (!ParseRunBody(req.body, body, error)) {
    Error(res, 400, error);
    return;
  }
  // The HTTP limit on the body leaves room for JSON escapes, so a replay above its own limit can
  // still get this far. The size that counts is the unescaped one, known only after parsing.
  if (body.replay.size() > kMaxReplayBytes) {
    Error(res, 413, "too large: a replay is at most 1 MB");
    return;
  }
  NewRun run;
  run.player = *player;
  run.ticket = body.ticket;
  run.round = body.round;
  run.claimedScore = body.score;
  // From here on the replay is in `run`; the size logged below has to be taken from there, as
  // body.replay has been emptied.
  run.replay = std::move(body.replay);
  run.receivedMs = now;
  // Storage decides the first state. Anything but "pending" means the run was turned down on
  // arrival, which is passed to RejectedAtOnce below.
  const auto [id, state] = storage_.SubmitRun(run);
  LogEvent("info", "run_received",
           "run " + std::to_string(id) + " received from player " + std::to_string(*player) +
               " (ticket " + std::to_string(run.ticket) + ", round " + std::to_string(run.round) +
               ", claimed " + std::to_string(run.claimedScore) + "): " + state,
           {{"run", id},
            {"player", *player},
            {"ticket", run.ticket},
            {"round", run.round},
            {"claimedScore", run.claimedScore},
            {"bytes", run.replay.size()},
            {"state", state}});
  if (state != "pending") RejectedAtOnce(id);
  // Must follow SubmitRun: a worker woken earlier could look before the run is stored.
  workers_.Wake();
  // 202 says that the run was taken in, not that it counts. A run rejected at once gets the same
  // status, so clients have to read the state.
  Reply(res, 202, json{{"run", id}, {"state", state}});
}

void ScoreServer::GetRun(const HttpRequest& req, HttpResponse& res) {
  const std::optional<RunRow> run = RunOf(storage_, req);
  if (!run) {
    Error(res, 404, "no such run");
    return;
  }
  if (run->state == "hidden") {
    Error(res, 410, kHiddenError);
    return;
  }
  Reply(res, 200, RunJson(*run));
}

void ScoreServer::GetReplay(const HttpRequest& req, HttpResponse& res) {
  std::int64_t id = 0;
  std::optional<std::string> replay;
  if (ParseId(req.matches.at(0), id)) replay = storage_.RunReplay(id);
  if (!replay) {
    // Having no replay does not say why, so the run is read as well, on this path only, to tell a
    // hidden run (410) from an unknown one (404).
    const std::optional<RunRow> run = id > 0 ? storage_.Run(id) : std::nullopt;
    if (run && run->state == "hidden")
      Error(res, 410, kHiddenError);
    else
      Error(res, 404, "no such run");
    return;
  }
  // The file name is made from the parsed number and not from the path's text, so it needs no
  // quoting or escaping.
  res.headers.emplace_back("Content-Disposition",
                           "attachment; filename=\"run-" + std::to_string(id) + ".txt\"");
  res.Set(200, "text/plain; charset=utf-8", std::move(*replay));
}

void ScoreServer::GetScores(const HttpRequest& req, HttpResponse& res) {
  PageQuery query;
  std::string error;
  if (!ReadPageQuery(req, 10, 100, query, error)) {
    Error(res, 400, error);
    return;
  }
  const std::optional<TableView> view = Table(query, false);
  if (!view) {
    // Table gives nullopt only when a run was asked for by id, so query.around is set here.
    NotInTable(*query.around, res);
    return;
  }
  json rows = json::array();
  for (const RunRow& row : view->rows) rows.push_back(ScoreJson(row));
  json body{{"rules", kRulesVersion},
            {"scores", rows},
            {"next", view->next.empty() ? json(nullptr) : json(view->next)},
            {"previous", view->previous.empty() ? json(nullptr) : json(view->previous)}};
  // The run's own rank is not in the view by itself, so it is picked out of the rows, where the
  // run is one of them.
  if (query.around) {
    body["run"] = *query.around;
    for (const RunRow& row : view->rows) {
      if (row.id == *query.around) body["rank"] = row.rank;
    }
  }
  Reply(res, 200, body);
}

void ScoreServer::GetTablePage(const HttpRequest& req, HttpResponse& res) {
  PageQuery query;
  std::string error;
  if (!ReadPageQuery(req, kTablePageRows, 100, query, error)) {
    Html(res, 400, BadRequestPage(error));
    return;
  }
  const std::optional<TableView> view = Table(query, true);
  if (!view) {
    // The page does not say why the run has no place, whereas GetScores explains it through
    // NotInTable.
    Html(res, 404, NotFoundPage());
    return;
  }
  Html(res, 200, TablePage(*view, !config_.webRoot.empty()));
}

void ScoreServer::GetRunPage(const HttpRequest& req, HttpResponse& res) {
  const std::optional<RunRow> run = RunOf(storage_, req);
  if (!run) {
    Html(res, 404, NotFoundPage());
    return;
  }
  if (run->state == "hidden") {
    Html(res, 410, HiddenPage("run"));
    return;
  }
  Html(res, 200, RunPage(*run, !config_.webRoot.empty()));
}

// Browsers ask for this path by themselves; an empty 204 spares them a 404.
void ScoreServer::GetFavicon(const HttpRequest&, HttpResponse& res) { res.status = 204; }

void ScoreServer::GetWebFolder(const HttpRequest&, HttpResponse& res) {
  // The slash at the end matters: relative links in the folder's index would otherwise resolve
  // against the root and not against /web/.
  res.status = 301;
  res.headers.emplace_back("Location", "/web/");
}

void ScoreServer::GetWebFile(const HttpRequest& req, HttpResponse& res) {
  // The route exists only when a web root is configured, and Bind opens that folder before
  // anything is served, so the pointer is set by now.
  webRoot_->Serve(req, req.matches.at(0), res);
}

// Standing: a player's data and page, and the table's pages as a query asks.

std::optional<TableView> ScoreServer::Table(const PageQuery& query, bool withTotal) {
  TableView view;
  // The first of around, after and before that is set decides, and the offset is used only when
  // none is. Only the first branch can give nullopt, for a run that has no place in the table.
  if (query.around) {
    std::optional<ScoresAroundRun> around =
        storage_.ScoresAround(kRulesVersion, *query.around, query.limit);
    if (!around) return std::nullopt;
    view.rows = std::move(around->rows);
    view.around = *query.around;
  } else if (query.after) {
    view.rows = storage_.ScoresAfter(kRulesVersion, query.limit, *query.after);
  } else if (query.before) {
    view.rows = storage_.ScoresBefore(kRulesVersion, query.limit, *query.before);
  } else {
    view.rows = storage_.Scores(kRulesVersion, query.limit, query.offset);
  }
  // Only the pages say how many rows there are (a statement more).
  if (withTotal) view.total = storage_.TableSize(kRulesVersion);
  // A first rank above 1 proves that there are rows further up. A page starting at rank 51 gets a
  // previous cursor, one starting at rank 1 none.
  if (!view.rows.empty() && view.rows.front().rank > 1)
    view.previous = CursorText(view.rows.front());
  // As the API's first pages had it: a full page has a next one (which may
  // be empty); a page before a place has the rows from there after it.
  view.next = query.before && !view.rows.empty() ? CursorText(view.rows.back())
                                                 : NextCursor(view.rows, query.limit);
  return view;
}

void ScoreServer::NotInTable(std::int64_t id, HttpResponse& res) {
  const std::optional<RunRow> run = storage_.Run(id);
  if (!run) {
    Error(res, 404, "no such run");
    return;
  }
  if (run->state == "hidden") {
    Error(res, 410, kHiddenError);
    return;
  }
  // The state is tested first. A verified run that is still not in the table is put down to its
  // rules version, so the message names both versions.
  Error(res, 404,
        run->state != "verified"
            ? "the run is not in the table: it is " + run->state
            : "the run is not in the table: it was played by rules " + std::to_string(run->rules) +
                  ", the table's are " + std::to_string(kRulesVersion));
}

// Shared by the API and the page; `html` selects the form of the errors. On nullopt the answer is
// already in `res`, and on success `query` holds the limit that was really used.
std::optional<PlayerStanding> ScoreServer::PlayerOf(const HttpRequest& req, HttpResponse& res,
                                                    PlayerQuery& query, bool html) {
  // The caller passes its default in query.limit, which is read here before ReadPlayerQuery writes
  // to the same object.
  const std::int64_t defaultRuns = query.limit;
  std::string error;
  std::int64_t id = 0;
  if (!ParseId(req.matches.at(0), id)) error = "a player's id is a whole number";
  // `error` also serves as the flag for a bad id: the query is then not read, and both kinds of
  // mistake end in the 400 below.
  if (error.empty() && ReadPlayerQuery(req, defaultRuns, 100, query, error)) {
    // A `before` of 0 means that none was given, so the list starts from the newest run.
    std::optional<PlayerStanding> player = storage_.Player(
        kRulesVersion, id, query.limit, query.before != 0 ? query.before : kNewestRun);
    if (player && !player->hidden) return player;
    if (player && html)
      Html(res, 410, HiddenPage("player"));
    else if (player)
      Error(res, 410, kHiddenError);
    else if (html)
      Html(res, 404, NotFoundPage());
    else
      Error(res, 404, "no such player");
    return std::nullopt;
  }
  if (html)
    Html(res, 400, BadRequestPage(error));
  else
    Error(res, 400, error);
  return std::nullopt;
}

PlayerDailyView ScoreServer::PlayerDailyOf(std::int64_t player) {
  const std::int64_t today = DayOf(clock_());
  PlayerDailyView view;
  // The bound is tomorrow, so that today is among the days read.
  view.daily = storage_.PlayerDays(kRulesVersion, player, today + 1, kPlayerDailyDays);
  // Read apart from the days listed above, since a streak may be longer than the 14 days shown.
  view.streak = DailyStreak(storage_.DailyDays(player, kStreakDays), today);
  return view;
}

void ScoreServer::GetPlayer(const HttpRequest& req, HttpResponse& res) {
  PlayerQuery query{10, 0};
  const std::optional<PlayerStanding> player = PlayerOf(req, res, query, false);
  if (!player) return;
  const PlayerDailyView daily = PlayerDailyOf(player->id);
  json days = json::array();
  for (const DailyWinner& day : daily.daily.days) {
    days.push_back(json{{"day", DayText(day.day)},
                        {"rank", day.run.rank},
                        {"score", day.run.score},
                        {"run", day.run.id}});
  }
  json recent = json::array();
  for (const RunRow& run : player->recent) {
    json row = RunJson(run);
    // The player and name already stand at the top of the answer. Erasing a key that is absent
    // does nothing, so the two-field form of a hidden run passes through unharmed.
    row.erase("rank");
    row.erase("name");
    row.erase("player");
    recent.push_back(row);
  }
  // A full page of runs may have older ones after it.
  const bool full = static_cast<std::int64_t>(player->recent.size()) == query.limit;
  Reply(res, 200,
        json{{"player", player->id},
             {"name", player->name},
             {"createdMs", player->createdMs},
             {"runs", player->runs},
             {"rules", kRulesVersion},
             {"best", player->best ? ScoreJson(*player->best) : json(nullptr)},
             {"recent", recent},
             {"next", full ? json(player->recent.back().id) : json(nullptr)},
             {"daily", json{{"daysPlayed", daily.daily.daysPlayed},
                            {"streak", daily.streak},
                            {"days", days}}}});
}

void ScoreServer::GetPlayerPage(const HttpRequest& req, HttpResponse& res) {
  PlayerQuery query{kPlayerPageRuns, 0};
  const std::optional<PlayerStanding> player = PlayerOf(req, res, query, true);
  if (!player) return;
  Html(res, 200,
       PlayerPage(*player, PlayerDailyOf(player->id), query.limit, !config_.webRoot.empty()));
}

// The daily challenge.

void ScoreServer::PostDailyTicket(const HttpRequest& req, HttpResponse& res) {
  GiveTicket(req, res, true);
}

// Handler threads may get here together, so the first read and the caching are under a mutex. The
// caller gets a copy and uses it without the lock.
std::string ScoreServer::DailySecretKey() {
  std::lock_guard lock(dailyMutex_);
  if (dailySecret_.empty()) {
    // Kept by the first server that needs it; every other one reads it.
    dailySecret_ = storage_.DailySecret(NewToken());
    // Thrown while nothing is cached, so the next request asks the database again. Handle counts
    // this one as a 500.
    if (dailySecret_.empty()) throw std::runtime_error("the database's daily secret is empty");
  }
  return dailySecret_;
}

// Builds the view for the API and the pages alike. On nullopt the error has already been written,
// as JSON or as a page.
std::optional<DailyView> ScoreServer::DailyOf(const HttpRequest& req, HttpResponse& res,
                                              bool html) {
  DailyView view;
  view.today = DayOf(clock_());
  view.day = view.today;
  if (!req.matches.empty()) {
    const std::optional<std::int64_t> day = ParseDay(req.matches[0]);
    const std::string why = !day                ? "a day is written YYYY-MM-DD (a date, UTC)"
                            : *day > view.today ? "that day has not begun"
                                                : "";
    if (!why.empty()) {
      // Text that is not a date is a 400, while a real date still to come is a 404: the address is
      // well formed but nothing is there yet.
      const int status = day ? 404 : 400;
      if (html)
        Html(res, status, status == 400 ? BadRequestPage(why) : NotFoundPage());
      else
        Error(res, status, why);
      return std::nullopt;
    }
    view.day = *day;
  }
  // One row more than is shown: if 101 come back there are more, and the last is dropped so that
  // 100 remain.
  view.rows = storage_.DailyTable(kRulesVersion, view.day, kDailyRows + 1);
  view.more = static_cast<std::int64_t>(view.rows.size()) > kDailyRows;
  if (view.more) view.rows.pop_back();
  view.pastBefore = view.today;
  // Checked on any day's request, so a bad value is refused even where the past days are not
  // listed.
  if (const std::string* before = req.Param("before")) {
    // Today's page further back: the past days before this one.
    const std::optional<std::int64_t> day = ParseDay(*before);
    if (!day || *day > view.today) {
      const std::string why = "before is a day written YYYY-MM-DD, today or earlier (UTC)";
      if (html)
        Html(res, 400, BadRequestPage(why));
      else
        Error(res, 400, why);
      return std::nullopt;
    }
    view.pastBefore = *day;
  }
  // Past winners go with today's view only; for an earlier day the list stays empty and its query
  // is saved.
  if (view.day == view.today) {
    view.past = storage_.DailyWinners(kRulesVersion, view.pastBefore, kDailyPastDays + 1);
    view.pastMore = static_cast<std::int64_t>(view.past.size()) > kDailyPastDays;
    if (view.pastMore) view.past.pop_back();
  }
  return view;
}

namespace {

json DailyJson(const DailyView& view) {
  json table = json::array();
  for (const RunRow& row : view.rows) table.push_back(ScoreJson(row));
  // Days meet without a gap: a day starts at the moment the one before it ends, hence DayEndMs of
  // the day before for startsMs.
  json body{{"day", DayText(view.day)},
            {"today", view.day == view.today},
            {"startsMs", DayEndMs(view.day - 1)},
            {"endsMs", DayEndMs(view.day)},
            {"rules", kRulesVersion},
            {"table", table},
            {"more", view.more}};
  return body;
}

}  // namespace

void ScoreServer::GetDaily(const HttpRequest& req, HttpResponse& res) {
  // The streak is for the player who shows their token; a token shown that
  // is not one is refused, as everywhere.
  std::optional<std::int64_t> player;
  // Without the header the request goes on with no player. With one, Authorise has to succeed, and
  // since this comes before DailyOf a refused token costs no reading of the tables.
  if (req.Header("authorization") != nullptr && !(player = Authorise(req, res))) return;
  const std::optional<DailyView> view = DailyOf(req, res, false);
  if (!view) return;
  json body = DailyJson(*view);
  json past = json::array();
  for (const DailyWinner& winner : view->past)
    past.push_back(json{{"day", DayText(winner.day)}, {"winner", ScoreJson(winner.run)}});
  body["past"] = past;
  // pastMore means that 15 days were read and one was dropped, so the list is not empty here. Its
  // last day, sent back as `before`, continues the list from there.
  body["pastNext"] = view->pastMore ? json(DayText(view->past.back().day)) : json(nullptr);
  if (player) {
    const std::vector<std::int64_t> days = storage_.DailyDays(*player, kStreakDays);
    body["player"] = *player;
    body["streak"] = DailyStreak(days, view->today);
    // Looks at the first day only, which relies on the days coming newest first.
    body["playedToday"] = !days.empty() && days.front() == view->today;
  }
  Reply(res, 200, body);
}

void ScoreServer::GetDailyDay(const HttpRequest& req, HttpResponse& res) {
  const std::optional<DailyView> view = DailyOf(req, res, false);
  if (view) Reply(res, 200, DailyJson(*view));
}

void ScoreServer::GetDailyPage(const HttpRequest& req, HttpResponse& res) {
  const std::optional<DailyView> view = DailyOf(req, res, true);
  // An empty view needs nothing more, since DailyOf has already written the error page.
  if (view) Html(res, 200, DailyPage(*view, !config_.webRoot.empty()));
}

}  // namespace hb::server
