// A real score server on loopback, with a real SQLite file in a scratch
// folder and the real server program as its verifier, and a clock the test
// moves.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "server/score_server.h"
#include "server/storage.h"
#include "support/recorded_session.h"
#include "support/scratch_dir.h"

namespace hb::server {

using nlohmann::json;

inline std::string ServerProgram() {
  const char* build = std::getenv("HB_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/src/server/hatakebuster-server";
}

struct Reply {
  int status = 0;
  json body;
  std::string text;
};

class LiveServer {
 public:
  explicit LiveServer(const std::string& dbPath, ServerConfig config = Defaults()) {
    storage_ = OpenStorage(dbPath);
    server_ = std::make_unique<ScoreServer>(*storage_, config, [this] {
      if (stopped_) return stoppedAtMs_.load();
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count() +
             offsetMs_.load();
    });
    std::string error;
    if (!server_->Bind(error)) throw std::runtime_error(error);
    thread_ = std::thread([this] { server_->Serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(10, 0);
  }
  ~LiveServer() {
    server_->Stop();
    thread_.join();
  }

  static ServerConfig Defaults() {
    ServerConfig config;
    config.port = 0;
    config.workers = 1;
    config.ratePerMinute = 0;
    config.verifier.program = ServerProgram();
    return config;
  }
  // The same with no workers: nothing is judged unless the test judges it.
  static ServerConfig Unjudged() {
    ServerConfig config = Defaults();
    config.workers = 0;
    return config;
  }

  int port() const { return server_->port(); }
  Storage& storage() { return *storage_; }
  // Moves the server's clock on; stops it at `ms` since 1970 (then Advance
  // moves it from there).
  void Advance(std::int64_t ms) {
    offsetMs_ += ms;
    stoppedAtMs_ += ms;
  }
  void StopClockAt(std::int64_t ms) {
    stoppedAtMs_ = ms;
    stopped_ = true;
  }

  Reply Post(const std::string& path, const std::string& body, const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    return Take(client_->Post(path.c_str(), headers, body, "application/json"));
  }
  Reply Get(const std::string& path) { return Take(client_->Get(path.c_str())); }
  Reply Get(const std::string& path, const std::string& token) {
    return Take(client_->Get(path.c_str(), {{"Authorization", "Bearer " + token}}));
  }
  Reply Delete(const std::string& path, const std::string& token) {
    return Take(client_->Delete(path.c_str(), {{"Authorization", "Bearer " + token}}));
  }

  // A new player's token.
  std::string Register(const std::string& name) {
    const Reply reply = Post("/api/v1/players", json{{"name", name}}.dump());
    EXPECT_EQ(reply.status, 201) << reply.text;
    return reply.body.value("token", "");
  }
  // A ticket: its id and seed.
  std::pair<std::int64_t, std::uint32_t> Ticket(const std::string& token) {
    const Reply reply = Post("/api/v1/tickets", "{}", token);
    EXPECT_EQ(reply.status, 201) << reply.text;
    return {reply.body.value("ticket", std::int64_t{0}), reply.body.value("seed", 0u)};
  }
  Reply Submit(const std::string& token, std::int64_t ticket, std::int32_t round,
               std::int64_t score, const std::string& replay) {
    return Post(
        "/api/v1/runs",
        json{{"ticket", ticket}, {"round", round}, {"score", score}, {"replay", replay}}.dump(),
        token);
  }
  // The run once it is no longer pending (or after 20 s).
  json Verdict(std::int64_t run) {
    json body;
    for (int i = 0; i < 400; ++i) {
      body = Get("/api/v1/runs/" + std::to_string(run)).body;
      if (body.value("state", "") != "pending") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return body;
  }

 private:
  static Reply Take(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }

  std::unique_ptr<Storage> storage_;
  std::unique_ptr<ScoreServer> server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  std::atomic<std::int64_t> offsetMs_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<std::int64_t> stoppedAtMs_{0};
};

// The real time a session takes to play up to the end of a round.
inline std::int64_t PlayMs(std::int32_t endFrame) {
  return static_cast<std::int64_t>(endFrame + 1) * 1000 / 60;
}

}  // namespace hb::server
