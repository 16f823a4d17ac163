// The SQLite backend: one file in WAL mode, a connection for each thread
// that is using it at a time, so that reads never wait for writes (nor for
// other reads). Writes are transactions of BEGIN IMMEDIATE, which SQLite
// itself takes in turn: one that waits longer than the busy timeout for
// another's gives StorageUnavailable.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "server/connection_pool.h"
#include "server/names.h"
#include "server/queries.h"
#include "server/schema.h"
#include "server/storage.h"

namespace hb::server {
namespace {

// An error of SQLite's: StorageUnavailable when the database was busy past
// the busy timeout (another connection's write), else std::runtime_error.
[[noreturn]] void Fail(sqlite3* db, int rc) {
  // Copied at once, because SQLite's message belongs to the connection and its next call may
  // replace it.
  const std::string why = std::string("SQLite: ") + sqlite3_errmsg(db);
  // The low byte of an extended result code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and
  // 517 & 0xff is 5, SQLITE_BUSY. Comparing the whole code would miss such variants.
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) throw StorageUnavailable(why);
  throw std::runtime_error(why);
}

// The shared SQL numbers its parameters $N; SQLite's own spelling is ?N.
std::string Numbered(std::string sql) {
  // Replaces each dollar sign, inside quoted literals too, so the shared SQL can't hold one as
  // data. Text already written with ? passes unchanged.
  for (char& c : sql) {
    if (c == '$') c = '?';
  }
  return sql;
}

// For SQL without parameters whose rows, if any, don't matter. It may hold several statements
// parted by semicolons; sqlite3_exec stops at the first that fails.
void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is SQLite's own allocation, so it is copied before being freed. When there is
    // none, the general text for the code stands in, and freeing null does nothing.
    const std::string why = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
      throw StorageUnavailable("SQLite: " + why);
    throw std::runtime_error("SQLite: " + why);
  }
}

// One connection to the file, used by one thread at a time.
class Connection {
 public:
  Connection(const std::string& path, int busyMs) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // A failed open usually still yields a handle, which carries the message and must be closed;
      // it is null when SQLite could not allocate one. The text has to be read before the close
      // below.
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error(path + ": cannot open the database: " + why);
    }
    sqlite3_busy_timeout(db_, busyMs);
    try {
      // These settings belong to the connection and not to the file, so a new connection has to
      // make them again; foreign keys in particular are not enforced without this on a default
      // build of SQLite.
      Exec(db_, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;");
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the handle is
      // closed here.
      sqlite3_close(db_);
      throw;
    }
  }
  ~Connection() {
    // Statements go first, since sqlite3_close refuses a connection that still has some. An entry
    // whose preparation failed holds null, which sqlite3_finalize ignores.
    for (auto& [sql, kept] : prepared_) sqlite3_finalize(kept.statement);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() { return db_; }

  // A statement of `sql`, prepared once on this connection and kept (a
  // second one while the first is in use is prepared anew); `kept` tells
  // whether to give it back with Give or to finalize it.
  sqlite3_stmt* Take(const std::string& sql, bool& kept) {
    // The reference stays good while other texts are added, because an unordered_map does not move
    // its elements when it grows.
    Kept& k = prepared_[sql];
    // Three cases follow. A first use prepares the statement and keeps it; a use after Give gets
    // the same one back; a use while it is still busy gets a separate statement with `kept` false,
    // so that two loops over the same SQL do not disturb each other's rows.
    kept = !k.busy;
    if (kept && k.statement != nullptr) {
      k.busy = true;
      return k.statement;
    }
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, kept ? SQLITE_PREPARE_PERSISTENT : 0,
                                      &statement, nullptr);
    // Leaves the entry null and not busy, so the next Take of this text tries the preparation
    // again.
    if (rc != SQLITE_OK) Fail(db_, rc);
    if (kept) {
      k.statement = statement;
      k.busy = true;
    }
    return statement;
  }
  // Just for a statement that Take reported as kept, and with the very text given to Take, since
  // the text is the key.
  void Give(const std::string& sql) {
    Kept& k = prepared_[sql];
    // The reset ends the statement's hold on its read or write. It does not drop the bound values,
    // so these are cleared separately; otherwise the next user could inherit a parameter it forgot
    // to bind.
    sqlite3_reset(k.statement);
    sqlite3_clear_bindings(k.statement);
    k.busy = false;
  }

 private:
  struct Kept {
    sqlite3_stmt* statement = nullptr;
    bool busy = false;
  };
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Kept> prepared_;
};

// One use of a prepared statement, from binding to the end of the scope. It refers to its
// connection, so it must be destroyed first: methods declare it after the connection they took.
// Parameters count from 1 and columns from 0, as in SQLite.
class Statement {
 public:
  Statement(Connection& c, const std::string& sql)
      : connection_(c), db_(c.get()), sql_(Numbered(sql)) {
    // Takes the converted text, which the destructor hands to Give as the same key. If this
    // throws, the destructor does not run and there is nothing to give back.
    stmt_ = c.Take(sql_, kept_);
  }
  ~Statement() {
    if (kept_)
      connection_.Give(sql_);
    else
      sqlite3_finalize(stmt_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t v) {
    Check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
  }
  Statement& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the state text in
    // FinishRun may be gone before Step. The length is passed explicitly, so zero bytes inside the
    // text do not cut it short.
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    // Column values belong to the current row and are lost at the next step, so callers read them
    // first.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, rc);
  }
  // A NULL column reads as 0; where the two differ in meaning, the caller has to ask for the
  // column's type, as TicketIn does.
  std::int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
  sqlite3_stmt* get() { return stmt_; }
  std::int32_t Int32(int i) { return static_cast<std::int32_t>(sqlite3_column_int64(stmt_, i)); }
  int Columns() { return sqlite3_column_count(stmt_); }
  std::string Text(int i) {
    // The text is fetched before its length, because fetching may convert the value and change how
    // many bytes it has. NULL becomes an empty string, and numbers come out as their decimal text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p == nullptr ? std::string()
                        : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail(db_, rc);
  }
  Connection& connection_;
  sqlite3* db_;
  std::string sql_;
  bool kept_ = false;
  sqlite3_stmt* stmt_ = nullptr;
};

// Statements of any number of parameters, each row's values as text.
class Statements final : public SqlTransaction {
 public:
  explicit Statements(Connection& c) : c_(c) {}
  // Values are bound by position, the first to $1. The rows are copied out in full before the
  // statement is given back, so the caller may run the next query while looping over them.
  std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override {
    Statement s(c_, sql);
    int i = 1;
    for (const SqlValue& v : params) {
      if (std::holds_alternative<std::int64_t>(v))
        s.Bind(i++, std::get<0>(v));
      else
        s.Bind(i++, std::get<1>(v));
    }
    std::vector<SqlRow> rows;
    while (s.Step()) {
      SqlRow row;
      for (int k = 0; k < s.Columns(); ++k) row.push_back(s.Text(k));
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  Connection& c_;
};

// How a judged run was played, written with its verdict and read with it.
void WriteRunPlay(Connection& db, std::int64_t id, const Verdict& verdict) {
  Statement s(db, kSetRunPlay);
  s.Bind(1, id).Bind(2, verdict.flags);
  int i = 3;
  // The order of kPlayStatsFields is the order of the parameters from $3 on, and in ReadRunPlay
  // that of the columns from 1 on. A new field has to take the same position in the list and in
  // both statements.
  for (const auto field : kPlayStatsFields) s.Bind(i++, verdict.play.*field);
  s.Step();
}

void ReadRunPlay(Connection& db, RunRow& row) {
  // A pending run has no verdict yet, which spares the query. SubmitRun and ReleaseRun can reject
  // a run without writing play figures; a run for which no row is found keeps the defaults of
  // RunRow.
  if (row.state == "pending") return;
  Statement s(db, kRunPlay);
  s.Bind(1, row.id);
  if (!s.Step()) return;
  row.flags = s.Text(0);
  int i = 1;
  for (const auto field : kPlayStatsFields) row.play.*field = s.Int32(i++);
}

// Reads the current row without stepping. The columns must come in this order at the front of the
// query; callers read extra ones from kRunColumnCount on. Rank, flags and play figures are left
// for the caller to fill in.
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

// A transaction on one connection: BEGIN IMMEDIATE for a write (it waits its
// turn up to the busy timeout), BEGIN for reads of one snapshot; rolled back
// unless committed.
class Transaction {
 public:
  Transaction(Connection& c, bool write) : db_(c.get()) {
    // Taking the write lock at the start means that what a write transaction reads cannot be
    // changed by another writer before it writes. A plain BEGIN takes no snapshot yet: the first
    // read does. If this throws, no transaction is open and the destructor does not run.
    Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~Transaction() {
    // Calls SQLite directly because Exec throws, and this may run while another exception is on
    // its way.
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    Exec(db_, "COMMIT");
    // Cleared after COMMIT has succeeded, so a commit that fails is still rolled back by the
    // destructor.
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

// Most threads that use the database at once (the HTTP threads and the
// workers), and how long one waits for a connection when all are taken.
constexpr std::size_t kMostConnections = 64;
constexpr std::chrono::milliseconds kConnectionWait{3000};

// Each public method takes one connection and holds it for the whole call. The private helpers are
// handed that connection instead of taking their own, so they see the caller's uncommitted changes
// and share its snapshot. A method opens a Transaction where several statements must agree; a lone
// statement is its own transaction.
class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, int busyMs)
      : pool_([path, busyMs] { return std::make_unique<Connection>(path, busyMs); },
              kMostConnections, kConnectionWait) {
    // Opens the first connection right away, so that a bad path or an unknown schema fails at
    // construction and not at the first request. A failed open already names the path, so this
    // stands outside the try.
    auto c = pool_.Take();
    try {
      // The mode is stored in the file, so later connections find it set. SQLite cannot change
      // into WAL inside a transaction, hence the place before Migrate.
      Exec(c->get(), "PRAGMA journal_mode=WAL");
      Migrate(*c);
    } catch (const std::runtime_error& e) {
      c.Discard();
      throw std::runtime_error(path + ": " + e.what());
    }
  }

  std::optional<std::int64_t> CreatePlayer(const std::string& name, const std::string& tokenHash,
                                           std::int64_t nowMs) override {
    auto c = pool_.Take();
    Statement s(*c, kCreatePlayer);
    s.Bind(1, name).Bind(2, NameKey(name)).Bind(3, tokenHash).Bind(4, nowMs);
    // No row is an ordinary answer here, given as nullopt; an SQL error leaves Step as an
    // exception.
    if (!s.Step()) return std::nullopt;
    const std::int64_t id = s.Int(0);
    // Runs the statement to its end, where SQLite commits outside a transaction. A commit that
    // fails then throws from Step, while the reset in Give would drop the error. The id is read
    // before, as the row is gone afterwards.
    s.Step();
    return id;
  }

  void InTransaction(const std::function<void(SqlTransaction&)>& work) override {
    auto c = pool_.Take();
    // If `work` throws, its statements are rolled back and the exception goes on to the caller.
    // The write lock is held meanwhile, so `work` must use the object it is given: a writing
    // method of this storage would use another connection, wait for this one and end in
    // StorageUnavailable.
    Transaction t(*c, true);
    Statements statements(*c);
    work(statements);
    t.Commit();
  }

  std::optional<std::int64_t> PlayerByTokenHash(const std::string& tokenHash) override {
    auto c = pool_.Take();
    Statement s(*c, kPlayerByTokenHash);
    s.Bind(1, tokenHash);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  std::int64_t CreateTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs) override {
    auto c = pool_.Take();
    Statement s(*c, kCreateTicket);
    // Widened, so a seed above 2147483647 is stored as a positive number; TicketIn narrows it back
    // to the same 32 bits.
    s.Bind(1, player).Bind(2, static_cast<std::int64_t>(seed)).Bind(3, nowMs);
    s.Step();
    const std::int64_t id = s.Int(0);
    s.Step();
    return id;
  }

  std::int64_t CreateDailyTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs,
                                 std::int64_t day) override {
    auto c = pool_.Take();
    Statement s(*c, kCreateDailyTicket);
    s.Bind(1, player).Bind(2, static_cast<std::int64_t>(seed)).Bind(3, nowMs).Bind(4, day);
    s.Step();
    const std::int64_t id = s.Int(0);
    s.Step();
    return id;
  }

  std::string DailySecret(const std::string& fresh) override {
    auto c = pool_.Take();
    {
      Statement keep(*c, kKeepDailySecret);
      keep.Bind(1, fresh);
      keep.Step();
    }
    // The answer is what the database holds, not `fresh`, so a caller gets the stored secret even
    // if it differs from the one it offered.
    Statement s(*c, kDailySecret);
    if (!s.Step()) throw std::runtime_error("SQLite: the daily secret was not kept");
    return s.Text(0);
  }

  std::vector<RunRow> DailyTable(std::int32_t rules, std::int64_t day,
                                 std::int64_t limit) override {
    auto c = pool_.Take();
    Statement s(*c, kDailyTable);
    s.Bind(1, day).Bind(2, rules).Bind(3, limit);
    std::vector<RunRow> rows;
    while (s.Step()) {
      rows.push_back(ReadRun(s));
      // The size after the push is the place: the first row gets 1. This relies on the query's
      // order, and equal scores still get different places.
      rows.back().rank = static_cast<std::int64_t>(rows.size());
      CheckRunRow(rows.back());
    }
    return rows;
  }

  std::vector<DailyWinner> DailyWinners(std::int32_t rules, std::int64_t beforeDay,
                                        std::int64_t limit) override {
    auto c = pool_.Take();
    Statement s(*c, kDailyWinners);
    s.Bind(1, beforeDay).Bind(2, rules).Bind(3, limit);
    std::vector<DailyWinner> days;
    while (s.Step()) {
      // The day is the first column after the run's own. Braces evaluate from left to right, and
      // both parts read the same current row.
      days.push_back(DailyWinner{s.Int(kRunColumnCount), ReadRun(s)});
      days.back().run.rank = 1;
      CheckRunRow(days.back().run);
    }
    return days;
  }

  PlayerDaily PlayerDays(std::int32_t rules, std::int64_t player, std::int64_t beforeDay,
                         std::int64_t limit) override {
    auto c = pool_.Take();
    PlayerDaily daily;
    Statement s(*c, kPlayerDailyResults);
    s.Bind(1, player).Bind(2, rules).Bind(3, beforeDay).Bind(4, limit);
    while (s.Step()) {
      daily.days.push_back(DailyWinner{s.Int(kRunColumnCount), ReadRun(s)});
      // This column is already a place and is taken as it is, unlike the count of earlier runs in
      // Run, which needs 1 added.
      daily.days.back().run.rank = s.Int(kRunColumnCount + 1);
      CheckRunRow(daily.days.back().run);
    }
    // Counted apart from the list, which is cut by `limit`, `beforeDay` and `rules`; the count
    // depends on the player alone.
    Statement count(*c, kPlayerDailyDayCount);
    count.Bind(1, player);
    if (count.Step()) daily.daysPlayed = count.Int(0);
    return daily;
  }

  std::vector<std::int64_t> DailyDays(std::int64_t player, std::int64_t limit) override {
    auto c = pool_.Take();
    Statement s(*c, kPlayerDailyDays);
    s.Bind(1, player).Bind(2, limit);
    std::vector<std::int64_t> days;
    while (s.Step()) days.push_back(s.Int(0));
    return days;
  }

  std::optional<TicketRow> Ticket(std::int64_t id) override {
    auto c = pool_.Take();
    return TicketIn(*c, id);
  }

  std::pair<std::int64_t, std::string> SubmitRun(const NewRun& run) override {
    auto c = pool_.Take();
    Connection& db = *c;
    // The check for an earlier use, the insert and the count share one write transaction. Without
    // it, two sendings of the same round could both find the ticket unused.
    Transaction t(db, true);
    std::string reason;
    const std::optional<TicketRow> ticket = TicketIn(db, run.ticket);
    // A ticket that does not exist and one of another player get the same reason, so the answer
    // does not tell them apart.
    if (!ticket || ticket->player != run.player) {
      reason = "ticket";
    } else {
      // Looks for accepted uses alone. A first sending is stored with first_use 1; a second finds
      // it and is stored as "reused" with first_use 0. A run rejected here therefore does not use
      // up its round.
      Statement used(db, "SELECT 1 FROM runs WHERE ticket_id = ? AND round = ? AND first_use = 1");
      used.Bind(1, run.ticket).Bind(2, run.round);
      if (used.Step()) reason = "reused";
    }
    const std::string state = reason.empty() ? "pending" : "rejected";
    std::int64_t id = 0;
    {
      Statement s(db,
                  "INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, "
                  "received_ms, first_use, state, reason, detail, judged_ms) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
      s.Bind(1, run.player).Bind(2, run.ticket).Bind(3, run.round).Bind(4, run.claimedScore);
      s.Bind(5, run.replay).Bind(6, run.receivedMs).Bind(7, reason.empty() ? 1 : 0);
      s.Bind(8, state).Bind(9, reason).Bind(10, RejectionDetail(reason));
      // A run rejected on arrival counts as judged at that moment; 0 marks one that still waits
      // for a worker.
      s.Bind(11, reason.empty() ? 0 : run.receivedMs);
      s.Step();
      id = s.Int(0);
      s.Step();
    }
    // Counts rejected runs as well, since it is a count of runs sent.
    CountRunSent(db, run.player);
    t.Commit();
    return {id, state};
  }

  std::optional<ClaimedRun> ClaimRun(const std::string& worker, std::int64_t nowMs,
                                     std::int64_t leaseMs) override {
    auto c = pool_.Take();
    Connection& db = *c;
    Transaction t(db, true);
    // Choosing and marking are one statement: the lowest id among pending runs whose lease is
    // over. With nowMs 1000 and leaseMs 10000 the lease ends at 11000, and from 11000 on another
    // claim may take the run. The attempts come back as stored; ReleaseRun is what raises them.
    Statement s(db,
                "UPDATE runs SET worker = ?, lease_until_ms = ? WHERE id = ("
                "  SELECT id FROM runs WHERE state = 'pending' AND lease_until_ms <= ? "
                "  ORDER BY id LIMIT 1) "
                "RETURNING id, replay, round, claimed_score, ticket_id, received_ms, attempts");
    s.Bind(1, worker).Bind(2, nowMs + leaseMs).Bind(3, nowMs);
    // Leaves without a commit; nothing was updated, so the rollback loses nothing.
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
    const std::optional<TicketRow> ticket = TicketIn(db, ticketId);
    // Without a ticket the run is still handed out, with the ticket's fields at their defaults.
    if (ticket) {
      claimed.submission.ticketSeed = ticket->seed;
      claimed.submission.issuedMs = ticket->issuedMs;
      claimed.submission.dailyDay = ticket->daily;
    }
    t.Commit();
    return claimed;
  }

  bool FinishRun(std::int64_t id, const std::string& worker, const Verdict& verdict,
                 std::int64_t nowMs) override {
    auto c = pool_.Take();
    Connection& db = *c;
    Transaction t(db, true);
    std::int64_t receivedMs = 0;
    bool counted = false;
    {
      Statement s(db, kFinishRun);
      s.Bind(1, std::string(verdict.verified ? "verified" : "rejected"));
      s.Bind(2, verdict.reason).Bind(3, verdict.detail).Bind(4, verdict.score);
      s.Bind(5, verdict.maxCombo).Bind(6, verdict.hitRate).Bind(7, verdict.frames);
      s.Bind(8, verdict.rules).Bind(9, nowMs).Bind(10, id).Bind(11, worker);
      // No row means that no run was finished under this id and worker. Returning here rolls back
      // before any play figures or counts are written.
      if (!s.Step()) return false;
      receivedMs = s.Int(0);
      // The state as stored, which can differ from the one bound above, decides whether the run is
      // counted.
      counted = s.Text(1) == "verified";
      s.Step();
    }
    WriteRunPlay(db, id, verdict);
    // A hidden player's run is kept out of the counts (moderation.h).
    if (verdict.verified && counted) {
      // These run in the same transaction as the verdict, so the counts and the stored runs change
      // together or not at all. The third statement alone gets the arrival time, because SQLite
      // refuses to bind a parameter that a statement does not have.
      for (const std::string& sql :
           {std::string(kCountVerified), std::string(kCountVerifiedBlock), kCountVerifiedTie}) {
        Statement count(db, sql);
        count.Bind(1, verdict.rules).Bind(2, verdict.score);
        if (sql == kCountVerifiedTie) count.Bind(3, receivedMs);
        count.Step();
      }
    }
    t.Commit();
    return true;
  }

  bool HoldRun(std::int64_t id, const std::string& worker, std::int64_t untilMs) override {
    auto c = pool_.Take();
    Statement s(*c, kHoldRun);
    s.Bind(1, untilMs).Bind(2, id).Bind(3, worker);
    const bool held = s.Step();
    if (held) s.Step();
    return held;
  }

  std::string ReleaseRun(std::int64_t id, const std::string& worker, const Verdict& fault,
                         std::int64_t nowMs, std::int64_t retryAtMs, int maxAttempts) override {
    auto c = pool_.Take();
    // Every right-hand side sees the row as it was: "last" is this being
    // the run's last attempt.
    Statement s(*c,
                "UPDATE runs SET attempts = attempts + 1, worker = NULL, "
                "  state = CASE WHEN attempts + 1 >= ?1 THEN 'rejected' ELSE 'pending' END, "
                "  reason = CASE WHEN attempts + 1 >= ?1 THEN ?2 ELSE reason END, "
                "  detail = CASE WHEN attempts + 1 >= ?1 THEN ?3 ELSE detail END, "
                "  judged_ms = CASE WHEN attempts + 1 >= ?1 THEN ?4 ELSE judged_ms END, "
                "  lease_until_ms = CASE WHEN attempts + 1 >= ?1 THEN 0 ELSE ?5 END "
                "WHERE id = ?6 AND worker = ?7 AND state = 'pending' RETURNING state");
    // With maxAttempts 3, releases at 0 and 1 earlier attempts leave the run pending with 1 and 2;
    // the next makes 2 + 1 >= 3 and rejects it. A pending run's lease end becomes retryAtMs, and
    // ClaimRun passes over it until then. A worker whose run was claimed by another name matches
    // no row and gets an empty text.
    s.Bind(1, maxAttempts).Bind(2, fault.reason).Bind(3, fault.detail).Bind(4, nowMs);
    s.Bind(5, retryAtMs).Bind(6, id).Bind(7, worker);
    if (!s.Step()) return "";
    std::string state = s.Text(0);
    s.Step();
    return state;
  }

  std::optional<RunRow> Run(std::int64_t id) override {
    auto c = pool_.Take();
    // One statement: one snapshot for the run and its place.
    Statement s(*c, kRunWithPlace);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    RunRow row = ReadRun(s);
    // The extra column counts the runs placed before this one, so the first place is 0 + 1.
    row.rank = s.Int(kRunColumnCount) + 1;
    s.Step();
    ReadRunPlay(*c, row);
    CheckRunRow(row);
    return row;
  }

  std::optional<std::string> RunReplay(std::int64_t id) override {
    auto c = pool_.Take();
    Statement s(*c, kRunReplay);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  std::vector<RunRow> Scores(std::int32_t rules, std::int64_t limit, std::int64_t offset) override {
    auto c = pool_.Take();
    Connection& db = *c;
    // The first page needs no search for its start, and a negative offset is treated as 0.
    if (offset <= 0) {
      Statement s(db, kFirstPage);
      s.Bind(1, rules).Bind(2, limit);
      return ReadPage(s, 0);
    }
    // The search takes several statements; one snapshot keeps their counts in step with the page
    // that follows.
    Transaction t(db, false);
    std::int32_t score = 0;
    std::int64_t before = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> tie;
    {
      // The place is narrowed down through counts instead of reading past every earlier row. Say
      // offset is 250 and the block has 200 runs before it: place 50 in the block is sought. If 40
      // of those precede the score, `before` is 240 and place 10 among its ties is left. If 7
      // precede the week, the row is at place 3 in it.
      Statement block(db, kBlockAtPlace);
      block.Bind(1, rules).Bind(2, offset);
      if (!block.Step()) return {};
      const std::int64_t number = block.Int(0);
      before = block.Int(1);
      block.Step();
      Statement at(db, kScoreAtPlace);
      at.Bind(1, rules).Bind(2, number).Bind(3, offset - before);
      if (!at.Step()) return {};
      score = at.Int32(0);
      before += at.Int(1);
      at.Step();
    }
    {
      // Its week among the ties, then its place in that week.
      const std::int64_t place = std::max<std::int64_t>(0, offset - before);
      Statement week(db, kWeekAtPlace);
      week.Bind(1, rules).Bind(2, score).Bind(3, place);
      if (week.Step()) {
        Statement s(db, kTieAtPlace);
        s.Bind(1, rules).Bind(2, score).Bind(3, week.Int(0)).Bind(4, place - week.Int(1));
        // If no week or row is found, `tie` stays empty and the page starts from the score alone.
        if (s.Step()) tie.emplace(s.Int(0), s.Int(1));
      }
    }
    const ScoreCursor start = StartBefore(score, tie);
    return PageAfter(db, rules, limit, start, offset);
  }

  std::vector<RunRow> ScoresAfter(std::int32_t rules, std::int64_t limit,
                                  const ScoreCursor& after) override {
    auto c = pool_.Take();
    Connection& db = *c;
    Transaction t(db, false);
    Statement upTo(db, kRunsUpTo);
    upTo.Bind(1, rules).Bind(2, after.score).Bind(3, after.receivedMs).Bind(4, after.id);
    upTo.Step();
    // A cursor carries no place, so the runs up to and including it are counted; the page's first
    // row then gets the next number.
    const std::int64_t before = upTo.Int(0);
    upTo.Step();
    return PageAfter(db, rules, limit, after, before);
  }

  std::optional<PlayerStanding> Player(std::int32_t rules, std::int64_t id, std::int64_t recent,
                                       std::int64_t beforeRun) override {
    auto c = pool_.Take();
    Connection& db = *c;
    // The standing is put together from three queries, and one snapshot keeps the best run, the
    // recent ones and the totals in agreement.
    Transaction t(db, false);
    PlayerStanding standing;
    {
      Statement s(db, kPlayerById);
      s.Bind(1, id).Bind(2, rules);
      if (!s.Step()) return std::nullopt;
      standing.id = s.Int(0);
      standing.name = s.Text(1);
      standing.createdMs = s.Int(2);
      standing.runs = s.Int(3);
      standing.tableSize = s.Int(4);
      standing.hidden = s.Int(5) != 0;
    }
    {
      Statement s(db, kPlayerBest);
      s.Bind(1, id).Bind(2, rules);
      if (s.Step()) standing.best = RankedRun(s);
    }
    Statement s(db, kPlayerRuns);
    s.Bind(1, id).Bind(2, beforeRun).Bind(3, recent);
    standing.recent = ReadPage(s, 0);
    // ReadPage numbered these by their position in the list, which is no place in the score table,
    // so the numbers are taken off again.
    for (RunRow& row : standing.recent) row.rank = 0;
    return standing;
  }

  std::optional<ScoresAroundRun> ScoresAround(std::int32_t rules, std::int64_t run,
                                              std::int64_t limit) override {
    auto c = pool_.Take();
    Connection& db = *c;
    Transaction t(db, false);
    RunRow found;
    {
      Statement s(db, kRunWithPlace);
      s.Bind(1, run);
      if (!s.Step()) return std::nullopt;
      found = RankedRun(s);
    }
    // A run that is unverified or was played under other rules has no place in this table, and is
    // answered like one that does not exist.
    if (found.state != "verified" || found.rules != rules) return std::nullopt;
    Statement s(db, kRowsAbout);
    s.Bind(1, rules).Bind(2, found.score).Bind(3, found.receivedMs).Bind(4, found.id);
    // The run itself fills one row of the limit: for 11 rows, 10 others are asked for.
    s.Bind(5, limit - 1);
    std::vector<RunRow> about;
    while (s.Step()) about.push_back(ReadRun(s));
    return AroundRun(std::move(found), std::move(about), limit);
  }

  std::vector<RunRow> ScoresBefore(std::int32_t rules, std::int64_t limit,
                                   const ScoreCursor& before) override {
    auto c = pool_.Take();
    Connection& db = *c;
    Transaction t(db, false);
    // Moves the cursor one step ahead, so that the count leaves out the run at the cursor. The
    // page query below still gets the original cursor.
    const ScoreCursor upTo = JustBefore(before);
    Statement places(db, kRunsUpTo);
    places.Bind(1, rules).Bind(2, upTo.score).Bind(3, upTo.receivedMs).Bind(4, upTo.id);
    places.Step();
    const std::int64_t placesBefore = places.Int(0);
    places.Step();
    return PageBefore(db, rules, limit, before, placesBefore);
  }

  std::int64_t TableSize(std::int32_t rules) override {
    auto c = pool_.Take();
    Statement s(*c, kTableSize);
    s.Bind(1, rules);
    s.Step();
    return s.Int(0);
  }

  std::int64_t CountRuns(const std::string& state) override {
    auto c = pool_.Take();
    Statement s(*c, kCountRuns);
    s.Bind(1, state);
    s.Step();
    return s.Int(0);
  }

  PendingQueue Pending() override {
    auto c = pool_.Take();
    Statement s(*c, kPendingQueue);
    s.Step();
    return PendingQueue{s.Int(0), s.Int(1)};
  }

 private:
  static std::vector<RunRow> PageAfter(Connection& db, std::int32_t rules, std::int64_t limit,
                                       const ScoreCursor& after, std::int64_t before) {
    Statement s(db, kPageAfter);
    s.Bind(1, rules).Bind(2, after.score).Bind(3, after.receivedMs).Bind(4, after.id);
    s.Bind(5, limit);
    return ReadPage(s, before);
  }

  // Standing's parts: the page before a place, with `placesBefore` runs
  // placed before it; a run with its place (kRunColumns and kRunsBefore);
  // one more run sent.
  static std::vector<RunRow> PageBefore(Connection& db, std::int32_t rules, std::int64_t limit,
                                        const ScoreCursor& before, std::int64_t placesBefore) {
    // SQLite reads a negative LIMIT as no limit, so such a request is answered here.
    if (limit <= 0) return {};
    Statement s(db, kPageBefore);
    s.Bind(1, rules).Bind(2, before.score).Bind(3, before.receivedMs).Bind(4, before.id);
    s.Bind(5, limit);
    std::vector<RunRow> rows;
    while (s.Step()) rows.push_back(ReadRun(s));
    // The rows have no rank yet, so the count of places goes along with them.
    return RowsBefore(std::move(rows), placesBefore);
  }

  // The caller must have stepped to a row. The query has to put the count of earlier runs right
  // after the run's own columns.
  static RunRow RankedRun(Statement& s) {
    RunRow row = ReadRun(s);
    row.rank = s.Int(kRunColumnCount) + 1;
    CheckRunRow(row);
    return row;
  }

  static void CountRunSent(Connection& db, std::int64_t player) {
    Statement s(db, kCountRunSent);
    s.Bind(1, player);
    s.Step();
  }

  // The rows of a page whose first row is at place `before` + 1.
  static std::vector<RunRow> ReadPage(Statement& s, std::int64_t before) {
    std::vector<RunRow> rows;
    while (s.Step()) {
      rows.push_back(ReadRun(s));
      rows.back().rank = before + static_cast<std::int64_t>(rows.size());
      CheckRunRow(rows.back());
    }
    return rows;
  }

  // Works out the stored name keys anew from the names, inside Migrate's transaction.
  static void RekeyPlayers(Connection& db) {
    // The names are read in full and the statement is closed before the updates, so that no row is
    // changed under a running SELECT.
    std::vector<StoredName> players;
    {
      Statement s(db, kPlayerNames);
      while (s.Step()) players.push_back({s.Int(0), s.Text(1), s.Text(2)});
    }
    const NameKeyChanges changes = RekeyNames(std::move(players));
    for (const auto& [id, key] : changes.updates) {
      Statement s(db, kSetNameKey);
      s.Bind(1, key).Bind(2, id);
      s.Step();
    }
    for (const std::string& note : changes.notes) {
      std::fprintf(stderr, "hatakebuster-server: %s\n", note.c_str());
    }
  }

  static void Migrate(Connection& db) {
    // Taken as a write from the start, so that two processes opening the same file migrate in
    // turn: the second reads the version the first has committed. SQLite can roll back schema
    // changes too, so a step that fails leaves the database as it was.
    Transaction t(db, true);
    Exec(db.get(), kCreateSchemaVersion);
    std::int64_t version = 0;
    {
      Statement s(db, kSchemaVersionOf);
      // No row means a database that has just been made; it keeps version 0 and goes through every
      // migration.
      if (s.Step()) {
        version = s.Int(0);
      } else {
        Exec(db.get(), kFirstSchemaVersion);
      }
    }
    // A database from a newer server is refused before anything in it is altered.
    if (version < 0 || version > kSchemaVersion) {
      throw std::runtime_error("the database is of schema version " + std::to_string(version) +
                               ", which this server (version " + std::to_string(kSchemaVersion) +
                               ") does not know");
    }
    // Step version + 1 leads from `version` to the next. A database at 2 with kSchemaVersion 4
    // runs steps 3 and 4 and leaves the loop at 4, which is then stored.
    for (; version < kSchemaVersion; ++version) {
      Exec(db.get(), Migration(static_cast<int>(version) + 1, kSqlite).c_str());
      // Tied to its own step: it runs before later migrations, and a database already past that
      // version skips it.
      if (version + 1 == kNameKeysVersion) RekeyPlayers(db);
    }
    Statement s(db, kSetSchemaVersion);
    s.Bind(1, version);
    s.Step();
    t.Commit();
  }

  static std::optional<TicketRow> TicketIn(Connection& db, std::int64_t id) {
    Statement s(db, kTicketById);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    TicketRow row{s.Int(0), s.Int(1), static_cast<std::uint32_t>(s.Int(2)), s.Int(3), {}};
    // Int would give 0 for NULL, so the type is asked for first: that keeps a ticket without a day
    // apart from one for day 0.
    if (sqlite3_column_type(s.get(), 4) != SQLITE_NULL) row.daily = s.Int(4);
    return row;
  }

  ConnectionPool<Connection> pool_;
};

}  // namespace

// The class is local to this file, so callers get it as a Storage. `busyMs` applies to each
// connection the pool makes; failing to open or migrate throws.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int busyMs) {
  return std::make_unique<SqliteStorage>(path, busyMs);
}

}  // namespace hb::server
