// The SQLite backend: one file, one connection guarded by a mutex, in WAL
// mode so that readers of other processes are not blocked.
#include <sqlite3.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "server/names.h"
#include "server/schema.h"
#include "server/storage.h"

namespace hb::server {
namespace {

// The schema, one step per version: step N takes a database of version N-1
// to version N.

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  std::int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
  std::int32_t Int32(int i) { return static_cast<std::int32_t>(sqlite3_column_int64(stmt_, i)); }
  std::string Text(int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p == nullptr ? std::string()
                        : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

RunRow ReadRun(Statement& s) {
  RunRow row;
  row.id = s.Int(0);
  row.player = s.Int(1);
  row.name = s.Text(2);
  row.state = s.Text(3);
  row.reason = s.Text(4);
  row.detail = s.Text(5);
  row.round = s.Int32(6);
  row.claimedScore = s.Int(7);
  row.score = s.Int32(8);
  row.maxCombo = s.Int32(9);
  row.hitRate = s.Int32(10);
  row.frames = s.Int32(11);
  row.rules = s.Int32(12);
  row.receivedMs = s.Int(13);
  row.judgedMs = s.Int(14);
  return row;
}

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error(path + ": cannot open the database: " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
      Exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
      Migrate();
    } catch (const std::runtime_error& e) {
      sqlite3_close(db_);
      throw std::runtime_error(path + ": " + e.what());
    }
  }
  ~SqliteStorage() override { sqlite3_close(db_); }

  std::optional<std::int64_t> CreatePlayer(const std::string& name, const std::string& tokenHash,
                                           std::int64_t nowMs) override {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO players(name, name_key, token_hash, created_ms) VALUES (?, ?, ?, ?) "
                "ON CONFLICT DO NOTHING RETURNING id");
    s.Bind(1, name).Bind(2, NameKey(name)).Bind(3, tokenHash).Bind(4, nowMs);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  std::optional<std::int64_t> PlayerByTokenHash(const std::string& tokenHash) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id FROM players WHERE token_hash = ?");
    s.Bind(1, tokenHash);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  std::int64_t CreateTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs) override {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO tickets(player_id, seed, issued_ms) VALUES (?, ?, ?) RETURNING id");
    s.Bind(1, player).Bind(2, static_cast<std::int64_t>(seed)).Bind(3, nowMs);
    s.Step();
    return s.Int(0);
  }

  std::optional<TicketRow> Ticket(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    return TicketLocked(id);
  }

  std::pair<std::int64_t, std::string> SubmitRun(const NewRun& run) override {
    std::lock_guard lock(mutex_);
    Exec("BEGIN IMMEDIATE");
    try {
      std::string reason;
      const std::optional<TicketRow> ticket = TicketLocked(run.ticket);
      if (!ticket || ticket->player != run.player) {
        reason = "ticket";
      } else {
        Statement used(db_,
                       "SELECT 1 FROM runs WHERE ticket_id = ? AND round = ? AND first_use = 1");
        used.Bind(1, run.ticket).Bind(2, run.round);
        if (used.Step()) reason = "reused";
      }
      const std::string state = reason.empty() ? "pending" : "rejected";
      std::int64_t id = 0;
      {
        Statement s(db_,
                    "INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, "
                    "received_ms, first_use, state, reason, detail, judged_ms) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
        s.Bind(1, run.player).Bind(2, run.ticket).Bind(3, run.round).Bind(4, run.claimedScore);
        s.Bind(5, run.replay).Bind(6, run.receivedMs).Bind(7, reason.empty() ? 1 : 0);
        s.Bind(8, state).Bind(9, reason).Bind(10, RejectionDetail(reason));
        s.Bind(11, reason.empty() ? 0 : run.receivedMs);
        s.Step();
        id = s.Int(0);
      }
      Exec("COMMIT");
      return {id, state};
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::optional<ClaimedRun> ClaimRun(const std::string& worker, std::int64_t nowMs,
                                     std::int64_t leaseMs) override {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE runs SET worker = ?, lease_until_ms = ? WHERE id = ("
                "  SELECT id FROM runs WHERE state = 'pending' AND lease_until_ms <= ? "
                "  ORDER BY id LIMIT 1) "
                "RETURNING id, replay, round, claimed_score, ticket_id, received_ms, attempts");
    s.Bind(1, worker).Bind(2, nowMs + leaseMs).Bind(3, nowMs);
    if (!s.Step()) return std::nullopt;
    ClaimedRun claimed;
    claimed.id = s.Int(0);
    claimed.submission.replay = s.Text(1);
    claimed.submission.round = s.Int32(2);
    claimed.submission.claimedScore = s.Int(3);
    const std::int64_t ticketId = s.Int(4);
    claimed.submission.receivedMs = s.Int(5);
    claimed.attempts = s.Int32(6);
    s.Step();  // finishes the statement before the next one
    const std::optional<TicketRow> ticket = TicketLocked(ticketId);
    if (ticket) {
      claimed.submission.ticketSeed = ticket->seed;
      claimed.submission.issuedMs = ticket->issuedMs;
    }
    return claimed;
  }

  bool FinishRun(std::int64_t id, const std::string& worker, const Verdict& verdict,
                 std::int64_t nowMs) override {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE runs SET state = ?, reason = ?, detail = ?, score = ?, max_combo = ?, "
                "hit_rate = ?, frames = ?, rules = ?, judged_ms = ?, lease_until_ms = 0 "
                "WHERE id = ? AND worker = ? AND state = 'pending' RETURNING id");
    s.Bind(1, std::string(verdict.verified ? "verified" : "rejected"));
    s.Bind(2, verdict.reason).Bind(3, verdict.detail).Bind(4, verdict.score);
    s.Bind(5, verdict.maxCombo).Bind(6, verdict.hitRate).Bind(7, verdict.frames);
    s.Bind(8, verdict.rules).Bind(9, nowMs).Bind(10, id).Bind(11, worker);
    const bool done = s.Step();
    if (done) s.Step();
    return done;
  }

  bool HoldRun(std::int64_t id, const std::string& worker, std::int64_t untilMs) override {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE runs SET lease_until_ms = ? "
                "WHERE id = ? AND worker = ? AND state = 'pending' RETURNING id");
    s.Bind(1, untilMs).Bind(2, id).Bind(3, worker);
    const bool held = s.Step();
    if (held) s.Step();
    return held;
  }

  std::string ReleaseRun(std::int64_t id, const std::string& worker, const Verdict& fault,
                         std::int64_t nowMs, std::int64_t retryAtMs, int maxAttempts) override {
    std::lock_guard lock(mutex_);
    // Every right-hand side sees the row as it was: "last" is this being
    // the run's last attempt.
    Statement s(db_,
                "UPDATE runs SET attempts = attempts + 1, worker = NULL, "
                "  state = CASE WHEN attempts + 1 >= ?1 THEN 'rejected' ELSE 'pending' END, "
                "  reason = CASE WHEN attempts + 1 >= ?1 THEN ?2 ELSE reason END, "
                "  detail = CASE WHEN attempts + 1 >= ?1 THEN ?3 ELSE detail END, "
                "  judged_ms = CASE WHEN attempts + 1 >= ?1 THEN ?4 ELSE judged_ms END, "
                "  lease_until_ms = CASE WHEN attempts + 1 >= ?1 THEN 0 ELSE ?5 END "
                "WHERE id = ?6 AND worker = ?7 AND state = 'pending' RETURNING state");
    s.Bind(1, maxAttempts).Bind(2, fault.reason).Bind(3, fault.detail).Bind(4, nowMs);
    s.Bind(5, retryAtMs).Bind(6, id).Bind(7, worker);
    if (!s.Step()) return "";
    std::string state = s.Text(0);
    s.Step();
    return state;
  }

  std::optional<RunRow> Run(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kRunColumns + ", " + kRunsBefore +
                      " FROM runs r JOIN players p ON p.id = r.player_id WHERE r.id = ?")
                         .c_str());
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    RunRow row = ReadRun(s);
    if (row.state == "verified") row.rank = s.Int(kRunColumnCount) + 1;
    return row;
  }

  std::optional<std::string> RunReplay(std::int64_t id) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT replay FROM runs WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  std::vector<RunRow> Scores(std::int32_t rules, std::int64_t limit, std::int64_t offset) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, (std::string("SELECT ") + kRunColumns +
                      " FROM runs r JOIN players p ON p.id = r.player_id "
                      "WHERE r.state = 'verified' AND r.rules = ? "
                      "ORDER BY r.score DESC, r.id LIMIT ? OFFSET ?")
                         .c_str());
    s.Bind(1, rules).Bind(2, limit).Bind(3, offset);
    std::vector<RunRow> rows;
    while (s.Step()) {
      rows.push_back(ReadRun(s));
      rows.back().rank = offset + static_cast<std::int64_t>(rows.size());
    }
    return rows;
  }

  std::int64_t CountRuns(const std::string& state) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT COUNT(*) FROM runs WHERE state = ?");
    s.Bind(1, state);
    s.Step();
    return s.Int(0);
  }

 private:
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string why = message != nullptr ? message : "unknown error";
      sqlite3_free(message);
      throw std::runtime_error("SQLite: " + why);
    }
  }

  void Migrate() {
    Exec("BEGIN IMMEDIATE");
    try {
      Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      std::int64_t version = 0;
      {
        Statement s(db_, "SELECT version FROM schema_version");
        if (s.Step()) {
          version = s.Int(0);
        } else {
          Exec("INSERT INTO schema_version VALUES (0)");
        }
      }
      if (version > kSchemaVersion) {
        throw std::runtime_error("the database is of schema version " + std::to_string(version) +
                                 ", newer than this server's " + std::to_string(kSchemaVersion));
      }
      for (; version < kSchemaVersion; ++version) {
        Exec(Migration(static_cast<int>(version) + 1, kSqlite).c_str());
        if (version + 1 == kNameKeysVersion) RekeyPlayers();
      }
      Statement s(db_, "UPDATE schema_version SET version = ?");
      s.Bind(1, version);
      s.Step();
      Exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void RekeyPlayers() {
    std::vector<StoredName> players;
    {
      Statement s(db_, "SELECT id, name, name_key FROM players");
      while (s.Step()) players.push_back({s.Int(0), s.Text(1), s.Text(2)});
    }
    const NameKeyChanges changes = RekeyNames(std::move(players));
    for (const auto& [id, key] : changes.updates) {
      Statement s(db_, "UPDATE players SET name_key = ? WHERE id = ?");
      s.Bind(1, key).Bind(2, id);
      s.Step();
    }
    for (const std::string& note : changes.notes) {
      std::fprintf(stderr, "hatakebuster-server: %s\n", note.c_str());
    }
  }

  std::optional<TicketRow> TicketLocked(std::int64_t id) {
    Statement s(db_, "SELECT id, player_id, seed, issued_ms FROM tickets WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return TicketRow{s.Int(0), s.Int(1), static_cast<std::uint32_t>(s.Int(2)), s.Int(3)};
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path) {
  return std::make_unique<SqliteStorage>(path);
}

}  // namespace hb::server
