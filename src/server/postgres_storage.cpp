// The PostgreSQL backend: several server and worker processes share one
// table. Workers claim runs with FOR UPDATE SKIP LOCKED and a lease, so a
// worker killed in the middle of a run loses nothing: when its lease runs
// out, another worker takes the run.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <pqxx/pqxx>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/log.h"
#include "server/names.h"
#include "server/schema.h"
#include "server/storage.h"

namespace hb::server {
namespace {

RunRow ReadRun(const pqxx::row& f) {
  RunRow row;
  row.id = f[0].as<std::int64_t>();
  row.player = f[1].as<std::int64_t>();
  row.name = f[2].as<std::string>();
  row.state = f[3].as<std::string>();
  row.reason = f[4].as<std::string>();
  row.detail = f[5].as<std::string>();
  row.round = f[6].as<std::int32_t>();
  row.claimedScore = f[7].as<std::int64_t>();
  row.score = f[8].as<std::int32_t>();
  row.maxCombo = f[9].as<std::int32_t>();
  row.hitRate = f[10].as<std::int32_t>();
  row.frames = f[11].as<std::int32_t>();
  row.rules = f[12].as<std::int32_t>();
  row.receivedMs = f[13].as<std::int64_t>();
  row.judgedMs = f[14].as<std::int64_t>();
  return row;
}

// Connections for the threads of one process, made as they are needed.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::string url) : url_(std::move(url)) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<pqxx::connection> c)
        : pool_(pool), connection_(std::move(c)) {}
    ~Lease() {
      if (connection_ && connection_->is_open()) pool_.Return(std::move(connection_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    pqxx::connection& operator*() { return *connection_; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<pqxx::connection> connection_;
  };

  Lease Take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        auto c = std::move(free_.back());
        free_.pop_back();
        return Lease(*this, std::move(c));
      }
    }
    return Lease(*this, std::make_unique<pqxx::connection>(url_));
  }

 private:
  void Return(std::unique_ptr<pqxx::connection> c) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(c));
  }
  std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> free_;
};

// The channel on which a submitted run is announced to waiting workers.
constexpr const char* kRunsChannel = "hatakebuster_runs";

class RunsReceiver final : public pqxx::notification_receiver {
 public:
  explicit RunsReceiver(pqxx::connection& c) : pqxx::notification_receiver(c, kRunsChannel) {}
  void operator()(const std::string&, int) override {}
};

class PostgresStorage final : public Storage {
 public:
  explicit PostgresStorage(const std::string& url) : url_(url), pool_(url) {
    try {
      Migrate();
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("PostgreSQL: ") + e.what());
    }
  }

  std::optional<std::int64_t> CreatePlayer(const std::string& name, const std::string& tokenHash,
                                           std::int64_t nowMs) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    const pqxx::result r = w.exec_params(
        "INSERT INTO players(name, name_key, token_hash, created_ms) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT DO NOTHING RETURNING id",
        name, NameKey(name), tokenHash, nowMs);
    w.commit();
    if (r.empty()) return std::nullopt;
    return r[0][0].as<std::int64_t>();
  }

  std::optional<std::int64_t> PlayerByTokenHash(const std::string& tokenHash) override {
    auto c = pool_.Take();
    pqxx::read_transaction w(*c);
    const pqxx::result r = w.exec_params("SELECT id FROM players WHERE token_hash = $1", tokenHash);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<std::int64_t>();
  }

  std::int64_t CreateTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    const pqxx::result r = w.exec_params(
        "INSERT INTO tickets(player_id, seed, issued_ms) VALUES ($1, $2, $3) RETURNING id", player,
        static_cast<std::int64_t>(seed), nowMs);
    w.commit();
    return r[0][0].as<std::int64_t>();
  }

  std::optional<TicketRow> Ticket(std::int64_t id) override {
    auto c = pool_.Take();
    pqxx::read_transaction w(*c);
    return TicketIn(w, id);
  }

  std::pair<std::int64_t, std::string> SubmitRun(const NewRun& run) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    const std::optional<TicketRow> ticket = TicketIn(w, run.ticket);
    std::string reason;
    if (!ticket || ticket->player != run.player) reason = "ticket";
    if (reason.empty()) {
      // The first run of a (ticket, round) holds it; a second one finds it held.
      const pqxx::result r = w.exec_params(
          "INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms, "
          "first_use, state) VALUES ($1, $2, $3, $4, $5, $6, TRUE, 'pending') "
          "ON CONFLICT (ticket_id, round) WHERE first_use DO NOTHING RETURNING id",
          run.player, run.ticket, run.round, run.claimedScore, run.replay, run.receivedMs);
      if (!r.empty()) {
        // Heard by the waiting workers when the run is committed.
        w.exec0("NOTIFY " + std::string(kRunsChannel));
        w.commit();
        return {r[0][0].as<std::int64_t>(), "pending"};
      }
      reason = "reused";
    }
    const pqxx::result r = w.exec_params(
        "INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms, "
        "first_use, state, reason, detail, judged_ms) VALUES ($1, $2, $3, $4, $5, $6, FALSE, "
        "'rejected', $7, $8, $6) RETURNING id",
        run.player, run.ticket, run.round, run.claimedScore, run.replay, run.receivedMs, reason,
        std::string(RejectionDetail(reason)));
    w.commit();
    return {r[0][0].as<std::int64_t>(), "rejected"};
  }

  std::optional<ClaimedRun> ClaimRun(const std::string& worker, std::int64_t nowMs,
                                     std::int64_t leaseMs) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    // One statement: the claim, the run, and its ticket's seed and time.
    const pqxx::result r = w.exec_params(
        "UPDATE runs SET worker = $1, lease_until_ms = $2 WHERE id = ("
        "  SELECT id FROM runs WHERE state = 'pending' AND lease_until_ms <= $3 "
        "  ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
        "RETURNING id, replay, round, claimed_score, received_ms, "
        "  (SELECT seed FROM tickets t WHERE t.id = ticket_id), "
        "  (SELECT issued_ms FROM tickets t WHERE t.id = ticket_id), attempts",
        worker, nowMs + leaseMs, nowMs);
    w.commit();
    if (r.empty()) return std::nullopt;
    ClaimedRun claimed;
    claimed.id = r[0][0].as<std::int64_t>();
    claimed.submission.replay = r[0][1].as<std::string>();
    claimed.submission.round = r[0][2].as<std::int32_t>();
    claimed.submission.claimedScore = r[0][3].as<std::int64_t>();
    claimed.submission.receivedMs = r[0][4].as<std::int64_t>();
    claimed.attempts = r[0][7].as<std::int32_t>();
    if (!r[0][5].is_null()) {
      claimed.submission.ticketSeed = static_cast<std::uint32_t>(r[0][5].as<std::int64_t>());
      claimed.submission.issuedMs = r[0][6].as<std::int64_t>();
    }
    return claimed;
  }

  void AwaitRuns(std::int64_t maxMs) override {
    // One thread of the process listens at a time; the others wait for it.
    std::unique_lock lock(listenMutex_, std::chrono::milliseconds(maxMs));
    if (!lock.owns_lock()) return;
    try {
      if (!listener_) {
        listener_ = std::make_unique<pqxx::connection>(url_);
        receiver_ = std::make_unique<RunsReceiver>(*listener_);
      }
      listener_->await_notification(static_cast<long>(maxMs / 1000),
                                    static_cast<long>(maxMs % 1000) * 1000);
    } catch (const std::exception& e) {
      // The next wait opens another connection; meanwhile, waiting is sleeping.
      LogLine("waiting for runs: %s", e.what());
      receiver_.reset();
      listener_.reset();
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(maxMs, 100)));
    }
  }

  bool FinishRun(std::int64_t id, const std::string& worker, const Verdict& verdict,
                 std::int64_t nowMs) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    const pqxx::result r = w.exec_params(
        "UPDATE runs SET state = $1, reason = $2, detail = $3, score = $4, max_combo = $5, "
        "hit_rate = $6, frames = $7, rules = $8, judged_ms = $9, lease_until_ms = 0 "
        "WHERE id = $10 AND worker = $11 AND state = 'pending' RETURNING id",
        std::string(verdict.verified ? "verified" : "rejected"), verdict.reason, verdict.detail,
        verdict.score, verdict.maxCombo, verdict.hitRate, verdict.frames, verdict.rules, nowMs, id,
        worker);
    w.commit();
    return !r.empty();
  }

  bool HoldRun(std::int64_t id, const std::string& worker, std::int64_t untilMs) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    const pqxx::result r = w.exec_params(
        "UPDATE runs SET lease_until_ms = $1 "
        "WHERE id = $2 AND worker = $3 AND state = 'pending' RETURNING id",
        untilMs, id, worker);
    w.commit();
    return !r.empty();
  }

  std::string ReleaseRun(std::int64_t id, const std::string& worker, const Verdict& fault,
                         std::int64_t nowMs, std::int64_t retryAtMs, int maxAttempts) override {
    auto c = pool_.Take();
    pqxx::work w(*c);
    // Every right-hand side sees the row as it was: "last" is this being
    // the run's last attempt.
    const pqxx::result r = w.exec_params(
        "UPDATE runs SET attempts = attempts + 1, worker = NULL, "
        "  state = CASE WHEN attempts + 1 >= $1::INTEGER THEN 'rejected' ELSE 'pending' END, "
        "  reason = CASE WHEN attempts + 1 >= $1::INTEGER THEN $2::TEXT ELSE reason END, "
        "  detail = CASE WHEN attempts + 1 >= $1::INTEGER THEN $3::TEXT ELSE detail END, "
        "  judged_ms = CASE WHEN attempts + 1 >= $1::INTEGER THEN $4::BIGINT ELSE judged_ms END, "
        "  lease_until_ms = CASE WHEN attempts + 1 >= $1::INTEGER THEN 0 ELSE $5::BIGINT END "
        "WHERE id = $6 AND worker = $7 AND state = 'pending' RETURNING state",
        maxAttempts, fault.reason, fault.detail, nowMs, retryAtMs, id, worker);
    w.commit();
    return r.empty() ? "" : r[0][0].as<std::string>();
  }

  std::optional<RunRow> Run(std::int64_t id) override {
    auto c = pool_.Take();
    pqxx::read_transaction w(*c);
    const pqxx::result r =
        w.exec_params(std::string("SELECT ") + kRunColumns + ", " + kRunsBefore +
                          " FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = $1",
                      id);
    if (r.empty()) return std::nullopt;
    RunRow row = ReadRun(r[0]);
    if (row.state == "verified") row.rank = r[0][kRunColumnCount].as<std::int64_t>() + 1;
    return row;
  }

  std::optional<std::string> RunReplay(std::int64_t id) override {
    auto c = pool_.Take();
    pqxx::read_transaction w(*c);
    const pqxx::result r = w.exec_params("SELECT replay FROM runs WHERE id = $1", id);
    if (r.empty()) return std::nullopt;
    return r[0][0].as<std::string>();
  }

  std::vector<RunRow> Scores(std::int32_t rules, std::int64_t limit, std::int64_t offset) override {
    auto c = pool_.Take();
    pqxx::read_transaction w(*c);
    const pqxx::result r =
        w.exec_params(std::string("SELECT ") + kRunColumns +
                          " FROM runs r JOIN players p ON p.id = r.player_id "
                          "WHERE r.state = 'verified' AND r.rules = $1 ORDER BY r.score DESC, r.id "
                          "LIMIT $2 OFFSET $3",
                      rules, limit, offset);
    std::vector<RunRow> rows;
    for (const pqxx::row& f : r) {
      rows.push_back(ReadRun(f));
      rows.back().rank = offset + static_cast<std::int64_t>(rows.size());
    }
    return rows;
  }

  std::int64_t CountRuns(const std::string& state) override {
    auto c = pool_.Take();
    pqxx::read_transaction w(*c);
    return w.exec_params("SELECT COUNT(*) FROM runs WHERE state = $1", state)[0][0]
        .as<std::int64_t>();
  }

 private:
  static std::optional<TicketRow> TicketIn(pqxx::transaction_base& w, std::int64_t id) {
    const pqxx::result r =
        w.exec_params("SELECT id, player_id, seed, issued_ms FROM tickets WHERE id = $1", id);
    if (r.empty()) return std::nullopt;
    return TicketRow{r[0][0].as<std::int64_t>(), r[0][1].as<std::int64_t>(),
                     static_cast<std::uint32_t>(r[0][2].as<std::int64_t>()),
                     r[0][3].as<std::int64_t>()};
  }

  static void RekeyPlayers(pqxx::work& w) {
    std::vector<StoredName> players;
    for (const pqxx::row& f : w.exec("SELECT id, name, name_key FROM players")) {
      players.push_back({f[0].as<std::int64_t>(), f[1].as<std::string>(), f[2].as<std::string>()});
    }
    const NameKeyChanges changes = RekeyNames(std::move(players));
    for (const auto& [id, key] : changes.updates) {
      w.exec_params("UPDATE players SET name_key = $1 WHERE id = $2", key, id);
    }
    for (const std::string& note : changes.notes) {
      std::fprintf(stderr, "hatakebuster-server: %s\n", note.c_str());
    }
  }

  void Migrate() {
    auto c = pool_.Take();
    pqxx::work w(*c);
    // One server migrates at a time.
    w.exec("SELECT pg_advisory_xact_lock(7210518)");
    w.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    pqxx::result r = w.exec("SELECT version FROM schema_version");
    int version = 0;
    if (r.empty()) {
      w.exec("INSERT INTO schema_version VALUES (0)");
    } else {
      version = r[0][0].as<int>();
    }
    if (version > kSchemaVersion) {
      throw std::runtime_error("the database is of schema version " + std::to_string(version) +
                               ", newer than this server's " + std::to_string(kSchemaVersion));
    }
    for (; version < kSchemaVersion; ++version) {
      const std::string sql = Migration(version + 1, kPostgres);
      if (!sql.empty()) w.exec(sql);
      if (version + 1 == kNameKeysVersion) RekeyPlayers(w);
    }
    w.exec_params("UPDATE schema_version SET version = $1", version);
    w.commit();
  }

  std::string url_;
  ConnectionPool pool_;
  std::timed_mutex listenMutex_;
  std::unique_ptr<pqxx::connection> listener_;  // LISTENs on kRunsChannel
  std::unique_ptr<RunsReceiver> receiver_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url) {
  return std::make_unique<PostgresStorage>(url);
}

}  // namespace hb::server
