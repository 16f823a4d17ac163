#include "server/score_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/replay_file.h"
#include "screens/rank_titles.h"
#include "server/names.h"
#include "server/pages.h"
#include "server/request_bodies.h"
#include "server/tokens.h"
#include "server/workers.h"

namespace hb::server {
namespace {

using nlohmann::json;

// A request body holds at most a replay of kMaxReplayBytes, escaped in JSON
// (a newline becomes two characters), and a few fields.
constexpr std::size_t kMaxBodyBytes = 2 * kMaxReplayBytes + 4096;

std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(Dump(body), "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) {
  Reply(res, status, json{{"error", message}});
}

// One log line for a request that failed.
void LogFailure(const httplib::Request& req, const httplib::Response& res) {
  if (res.status < 400) return;
  std::string why;
  const json body = json::parse(res.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) {
    why = body["error"].get<std::string>();
  }
  std::fprintf(stderr, "hatakebuster-server: %s %s from %s: %d %s\n", req.method.c_str(),
               req.path.substr(0, 100).c_str(), req.remote_addr.c_str(), res.status, why.c_str());
}

json RunJson(const RunRow& run) {
  json body = {{"run", run.id},        {"state", run.state}, {"round", run.round},
               {"player", run.player}, {"name", run.name},   {"claimedScore", run.claimedScore},
               {"reason", nullptr},    {"score", nullptr},   {"maxCombo", nullptr},
               {"hitRate", nullptr},   {"rank", nullptr},    {"receivedMs", run.receivedMs}};
  if (run.judgedMs != 0) body["judgedMs"] = run.judgedMs;
  if (!run.reason.empty()) {
    body["reason"] = run.reason;
    body["detail"] = run.detail;
  }
  if (run.state == "verified") {
    body["score"] = run.score;
    body["maxCombo"] = run.maxCombo;
    body["hitRate"] = run.hitRate;
    body["rank"] = run.rank;
    body["title"] = RankTitle(run.score);
    body["rules"] = run.rules;
  }
  return body;
}

}  // namespace

ScoreServer::ScoreServer(Storage& storage, ServerConfig config, Clock clock)
    : storage_(storage),
      config_(std::move(config)),
      clock_(std::move(clock)),
      http_(std::make_unique<httplib::Server>()),
      playersByAddress_(config_.ratePerMinute, config_.rateBurst),
      ticketsByAddress_(config_.ratePerMinute, config_.rateBurst),
      ticketsByPlayer_(config_.ratePerMinute, config_.rateBurst),
      runsByAddress_(config_.ratePerMinute, config_.rateBurst),
      runsByPlayer_(config_.ratePerMinute, config_.rateBurst) {
  Routes();
}

ScoreServer::~ScoreServer() { Stop(); }

bool ScoreServer::Bind(std::string& error) {
  port_ = config_.port == 0 ? http_->bind_to_any_port(config_.host)
                            : (http_->bind_to_port(config_.host, config_.port) ? config_.port : -1);
  if (port_ <= 0) {
    error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port);
    return false;
  }
  return true;
}

void ScoreServer::Serve() {
  for (int i = 0; i < config_.workers; ++i) workers_.emplace_back([this, i] { WorkerLoop(i); });
  http_->listen_after_bind();
}

void ScoreServer::Stop() {
  // A signal's thread and the main thread may both stop the server.
  std::lock_guard lock(stopMutex_);
  stopping_ = true;
  workArrived_.notify_all();
  http_->stop();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

void ScoreServer::WorkerLoop(int number) {
  WorkLoop(storage_, config_, clock_, stopping_, number, [this] {
    std::unique_lock lock(workMutex_);
    workArrived_.wait_for(lock, std::chrono::milliseconds(500));
  });
}

void ScoreServer::Routes() {
  httplib::Server& http = *http_;
  const int threads = config_.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(kMaxBodyBytes);
  http.set_read_timeout(config_.readTimeoutSeconds, 0);
  http.set_write_timeout(config_.readTimeoutSeconds, 0);
  http.set_keep_alive_max_count(100);
  http.set_logger(LogFailure);
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        Error(res, 500, "internal error: " + what);
      });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      Error(res, res.status,
            res.status == 413   ? "too large"
            : res.status == 400 ? "bad request"
                                : "HTTP error " + std::to_string(res.status));
    }
  });

  // The player behind a bearer token, or a 401 already in `res`.
  auto authorise = [this](const httplib::Request& req, httplib::Response& res) {
    std::string token;
    if (!ParseBearer(req.get_header_value("Authorization"), token)) {
      Error(res, 401, "a token is needed: Authorization: Bearer TOKEN");
      return std::optional<std::int64_t>();
    }
    std::optional<std::int64_t> player = storage_.PlayerByTokenHash(HashToken(token));
    if (!player) Error(res, 401, "unknown token");
    return player;
  };
  auto limited = [](RateLimiter& limiter, const std::string& key, std::int64_t now,
                    httplib::Response& res) {
    if (limiter.Allow(key, now)) return false;
    Error(res, 429, "too many requests; try again later");
    return true;
  };

  http.Post("/api/v1/players", [=, this](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t now = clock_();
    if (limited(playersByAddress_, req.remote_addr, now, res)) return;
    std::string name, error;
    if (!ParsePlayerBody(req.body, name, error) || !ValidPlayerName(name, error)) {
      Error(res, 400, error);
      return;
    }
    const std::string token = NewToken();
    const std::optional<std::int64_t> id = storage_.CreatePlayer(name, HashToken(token), now);
    if (!id) {
      Error(res, 409, "the name is taken");
      return;
    }
    Reply(res, 201, json{{"player", *id}, {"token", token}});
  });

  http.Post("/api/v1/tickets", [=, this](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t now = clock_();
    if (limited(ticketsByAddress_, req.remote_addr, now, res)) return;
    const std::optional<std::int64_t> player = authorise(req, res);
    if (!player) return;
    if (limited(ticketsByPlayer_, std::to_string(*player), now, res)) return;
    const std::uint32_t seed = RandomSeed();
    const std::int64_t ticket =
        storage_.CreateTicket(*player, seed, clock_() - config_.ticketAgeMs);
    Reply(res, 201, json{{"ticket", ticket}, {"seed", seed}});
  });

  http.Post("/api/v1/runs", [=, this](const httplib::Request& req, httplib::Response& res) {
    const std::int64_t now = clock_();
    if (limited(runsByAddress_, req.remote_addr, now, res)) return;
    const std::optional<std::int64_t> player = authorise(req, res);
    if (!player) return;
    if (limited(runsByPlayer_, std::to_string(*player), now, res)) return;
    RunBody body;
    std::string error;
    if (!ParseRunBody(req.body, body, error)) {
      Error(res, 400, error);
      return;
    }
    if (body.replay.size() > kMaxReplayBytes) {
      Error(res, 413, "too large: a replay is at most 1 MB");
      return;
    }
    NewRun run;
    run.player = *player;
    run.ticket = body.ticket;
    run.round = body.round;
    run.claimedScore = body.score;
    run.replay = std::move(body.replay);
    run.receivedMs = now;
    const auto [id, state] = storage_.SubmitRun(run);
    workArrived_.notify_one();
    Reply(res, 202, json{{"run", id}, {"state", state}});
  });

  http.Get(R"(/api/v1/runs/(\d{1,18}))",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::int64_t id = 0;
             std::optional<RunRow> run;
             if (ParseId(req.matches[1], id)) run = storage_.Run(id);
             if (!run) {
               Error(res, 404, "no such run");
               return;
             }
             Reply(res, 200, RunJson(*run));
           });

  http.Get(R"(/api/v1/runs/(\d{1,18})/replay)",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::int64_t id = 0;
             std::optional<std::string> replay;
             if (ParseId(req.matches[1], id)) replay = storage_.RunReplay(id);
             if (!replay) {
               Error(res, 404, "no such run");
               return;
             }
             res.set_header("Content-Disposition",
                            "attachment; filename=\"run-" + std::to_string(id) + ".txt\"");
             res.set_content(*replay, "text/plain; charset=utf-8");
           });

  http.Get("/api/v1/scores", [this](const httplib::Request& req, httplib::Response& res) {
    std::int64_t limit = 10;
    std::int64_t offset = 0;
    ScoreCursor after;
    const bool keyset = req.has_param("after");
    if ((req.has_param("limit") && !ParseId(req.get_param_value("limit"), limit)) ||
        (req.has_param("offset") && !ParseId(req.get_param_value("offset"), offset)) || limit < 1 ||
        limit > 100 ||
        (keyset &&
         (req.has_param("offset") || !ParseCursor(req.get_param_value("after"), after)))) {
      Error(res, 400,
            "limit is 1 to 100, offset a whole number, after a page's \"next\" (not both)");
      return;
    }
    const std::vector<RunRow> page = keyset ? storage_.ScoresAfter(kRulesVersion, limit, after)
                                            : storage_.Scores(kRulesVersion, limit, offset);
    const std::string next = NextCursor(page, limit);
    json rows = json::array();
    for (const RunRow& row : page) {
      rows.push_back({{"rank", row.rank},
                      {"run", row.id},
                      {"player", row.player},
                      {"name", row.name},
                      {"score", row.score},
                      {"maxCombo", row.maxCombo},
                      {"hitRate", row.hitRate},
                      {"receivedMs", row.receivedMs}});
    }
    Reply(res, 200,
          json{{"rules", kRulesVersion},
               {"scores", rows},
               {"next", next.empty() ? json(nullptr) : json(next)}});
  });

  const bool withWeb = !config_.webRoot.empty();
  http.Get("/", [this, withWeb](const httplib::Request&, httplib::Response& res) {
    res.set_content(TablePage(storage_.Scores(kRulesVersion, 100, 0), withWeb),
                    "text/html; charset=utf-8");
  });
  http.Get("/favicon.ico",
           [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  http.Get(R"(/runs/(\d{1,18}))",
           [this, withWeb](const httplib::Request& req, httplib::Response& res) {
             std::int64_t id = 0;
             std::optional<RunRow> run;
             if (ParseId(req.matches[1], id)) run = storage_.Run(id);
             if (!run) {
               res.status = 404;
               res.set_content(NotFoundPage(), "text/html; charset=utf-8");
               return;
             }
             res.set_content(RunPage(*run, withWeb), "text/html; charset=utf-8");
           });
  if (withWeb) http.set_mount_point("/web", config_.webRoot);
}

}  // namespace hb::server
