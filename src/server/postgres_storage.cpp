// The PostgreSQL backend: several server and worker processes share one
// table. Workers claim runs with FOR UPDATE SKIP LOCKED and a lease, so a
// worker killed in the middle of a run loses nothing: when its lease runs
// out, another worker takes the run.
//
// Every connection has bounds: a connect timeout, a statement timeout, TCP
// keepalives; and a watchdog shuts the socket of a request that has waited
// past its deadline, which a server that stopped answering altogether (a
// frozen host, SIGSTOP) would otherwise make forever. Such a request, or a
// lost connection, throws StorageUnavailable; the broken connection is
// closed and the next request opens another.
#include <libpq-fe.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "server/connection_pool.h"
#include "server/log.h"
#include "server/names.h"
#include "server/queries.h"
#include "server/schema.h"
#include "server/storage.h"

namespace hb::server {
namespace {

// A number or text of a row, or `otherwise` for a NULL (which the schema
// never writes, but a database is outside input).
template <typename T>
T Field(const pqxx::field& f, T otherwise = T()) {
  // A NULL yields `otherwise`, so Field<int>(f, -1) gives -1 where Field<int>(f) gives 0. Text
  // that does not convert to T still throws from as<T>(), and inside a request Bounded turns that
  // into std::runtime_error.
  return f.is_null() ? otherwise : f.as<T>();
}

// How a judged run was played, written with its verdict and read with it.
void WriteRunPlay(pqxx::work& w, std::int64_t id, const Verdict& verdict) {
  // Runs in the caller's transaction, so the figures and the verdict are committed together or not
  // at all. The arguments bind to the placeholders of kSetRunPlay by position: a figure added to
  // PlayStats has to be added there, here and in ReadRunPlay's query in matching order.
  const PlayStats& p = verdict.play;
  w.exec_params(kSetRunPlay, id, verdict.flags, p.frames, p.presses, p.peakPresses, p.holds,
                p.shortestHold, p.medianHold, p.hits, p.reactions, p.medianReaction, p.reactionP5,
                p.firstChanceHits);
}

void ReadRunPlay(pqxx::transaction_base& w, RunRow& row) {
  // Needs row.state, so ReadRun must have filled the row first. A pending run has no verdict yet;
  // it keeps the default flags and figures and costs no second query.
  if (row.state == "pending") return;
  const pqxx::result r = w.exec_params(kRunPlay, row.id);
  if (r.empty()) return;
  row.flags = Field<std::string>(r[0][0]);
  // Column 0 holds the flags, so the figures start at column 1. kPlayStatsFields lists pointers to
  // members of PlayStats, and its order must be the order of the columns in kRunPlay: the first
  // pointer takes column 1, the next column 2.
  int i = 1;
  for (const auto field : kPlayStatsFields) row.play.*field = Field<std::int32_t>(r[0][i++]);
}

// Reads columns 0 to 14 by position, so any query whose rows come here must select the run's
// columns first and in this order. Extra columns go after them and are read by the callers at
// f[kRunColumnCount] and beyond. The rank is not read here: each caller sets it from what it knows
// about the place.
RunRow ReadRun(const pqxx::row& f) {
  RunRow row;
  row.id = Field<std::int64_t>(f[0]);
  row.player = Field<std::int64_t>(f[1]);
  row.name = Field<std::string>(f[2]);
  row.state = Field<std::string>(f[3]);
  row.reason = Field<std::string>(f[4]);
  row.detail = Field<std::string>(f[5]);
  row.round = Field<std::int32_t>(f[6]);
  row.claimedScore = Field<std::int64_t>(f[7]);
  row.score = Field<std::int32_t>(f[8]);
  row.maxCombo = Field<std::int32_t>(f[9]);
  row.hitRate = Field<std::int32_t>(f[10]);
  row.frames = Field<std::int32_t>(f[11]);
  row.rules = Field<std::int32_t>(f[12]);
  row.receivedMs = Field<std::int64_t>(f[13]);
  row.judgedMs = Field<std::int64_t>(f[14]);
  return row;
}

// Statements of any number of parameters (libpqxx 6 takes them as a pack):
// every parameter goes as text, as libpqxx sends numbers too, and the
// statement's context gives its type.
class Statements final : public SqlTransaction {
 public:
  // Keeps only a reference to the transaction, so the object must not outlive it. It never
  // commits; InTransaction does that once the caller's work has returned.
  explicit Statements(pqxx::work& w) : w_(w) {}
  std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params) override {
    std::vector<std::string> p;
    for (const SqlValue& v : params) {
      // A whole number becomes its decimal text, 42 turning into "42", and text passes unchanged.
      // Where the context leaves a parameter's type open, the statement itself needs a cast such
      // as $1::BIGINT.
      p.push_back(std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<0>(v))
                                                          : std::get<1>(v));
    }
    pqxx::result r;
    // One case for each length of the pack, from none to six. A seventh parameter throws before
    // anything is sent; allowing it takes another case here.
    switch (p.size()) {
      case 0:
        r = w_.exec_params(sql);
        break;
      case 1:
        r = w_.exec_params(sql, p[0]);
        break;
      case 2:
        r = w_.exec_params(sql, p[0], p[1]);
        break;
      case 3:
        r = w_.exec_params(sql, p[0], p[1], p[2]);
        break;
      case 4:
        r = w_.exec_params(sql, p[0], p[1], p[2], p[3]);
        break;
      case 5:
        r = w_.exec_params(sql, p[0], p[1], p[2], p[3], p[4]);
        break;
      case 6:
        r = w_.exec_params(sql, p[0], p[1], p[2], p[3], p[4], p[5]);
        break;
      default:
        throw std::logic_error("a statement of more than 6 parameters");
    }
    std::vector<SqlRow> rows;
    for (const pqxx::row& f : r) {
      SqlRow row;
      // Every value comes back as text, whatever its column type. A NULL becomes an empty string,
      // so a caller that has to tell the two apart must do it in its SQL.
      for (const pqxx::field& v : f) row.push_back(Field<std::string>(v));
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  pqxx::work& w_;
};

// The bounds of every connection and request.
constexpr int kConnectSeconds = 3;
// Used twice: as the server's own statement_timeout in the connection string, and with 1000 ms
// more as the client's deadline. With 5000 here, a slow statement is ended by the server at 5 s,
// and the watchdog steps in at 6 s only if no answer has come.
constexpr int kStatementMs = 5000;
// A request's deadline: past its statements' timeout, so that a server that
// answers reports the timeout itself.
constexpr std::chrono::milliseconds kRequestDeadline{kStatementMs + 1000};
// Migrating a large table builds indexes for a while.
constexpr std::chrono::milliseconds kMigrationDeadline{30 * 60 * 1000};
// The pool gets this limit and the wait below: at most 64 connections for requests, and 3000 ms as
// the bound on waiting for one. The listener of AwaitRuns is opened outside the pool and comes on
// top.
constexpr std::size_t kMostConnections = 64;
constexpr std::chrono::milliseconds kConnectionWait{3000};

// The URL's settings with the bounds added where it gives none of its own;
// its own "options" go after ours, so that they win.
std::string BoundedConnectionString(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (options == nullptr) {
    // Copied into a string before PQfreemem releases the buffer. libpq leaves the error pointer
    // null when it runs out of memory, which is why that case has its own text.
    const std::string why = error != nullptr ? OneLine(error) : "out of memory";
    PQfreemem(error);
    throw std::runtime_error("PostgreSQL: " + why);
  }
  std::map<std::string, std::string> given;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    // PQconninfoParse returns every option libpq knows, with a null value for those the URL does
    // not set. Only the set ones are kept, so that the emplace below can tell them from the
    // missing ones.
    if (o->val != nullptr) given[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  const std::map<std::string, std::string> bounds = {
      {"connect_timeout", std::to_string(kConnectSeconds)},
      {"keepalives", "1"},
      {"keepalives_idle", "10"},
      {"keepalives_interval", "5"},
      {"keepalives_count", "3"},
      {"tcp_user_timeout", "15000"},
      {"application_name", "hatakebuster-server"}};
  // emplace leaves an existing key alone, so a URL with connect_timeout=10 keeps 10 and one
  // without it gets 3.
  for (const auto& [key, value] : bounds) given.emplace(key, value);
  // PostgreSQL applies the -c settings from left to right and the last one counts: a URL whose
  // options hold "-c statement_timeout=9000" ends up with 9000, not 5000. When the URL has no
  // options, the lookup adds nothing after ours.
  given["options"] = "-c statement_timeout=" + std::to_string(kStatementMs) +
                     " -c idle_in_transaction_session_timeout=60000 " + given["options"];
  std::string text;
  for (const auto& [key, value] : given) {
    text += key + "='";
    for (const char c : value) {
      // Inside a quoted value of a libpq connection string, a quote and a backslash each need a
      // backslash before them: a'b is written as 'a\'b'. Without it the value would end early and
      // the rest would be read as further settings.
      if (c == '\'' || c == '\\') text += '\\';
      text += c;
    }
    text += "' ";
  }
  return text;
}

// Shuts the socket of a request that outlives its deadline: the thread that
// waits in libpq for an answer then finds the connection closed.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      // stop_ is set under the lock, so Watch cannot miss it between testing the flag and starting
      // to wait. The lock is released before join(), because Watch needs it again to leave its
      // wait.
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Watches `socket` until Disarm(the returned key).
  std::uint64_t Arm(int socket, std::chrono::milliseconds after) {
    std::lock_guard lock(mutex_);
    // Keys start at 1 and are not reused, so a late Disarm cannot hit the watch of another
    // request, even when the system gives a new connection the same socket number.
    const std::uint64_t key = ++next_;
    watched_[key] = {socket, std::chrono::steady_clock::now() + after, false};
    // Wakes Watch so that it counts this deadline in; otherwise it could sleep on until the time
    // it chose earlier, up to 60 seconds away.
    changed_.notify_all();
    return key;
  }
  // True when the deadline passed and the socket was shut.
  bool Disarm(std::uint64_t key) {
    // Must come before the connection is closed. Once its socket number is free the system may
    // give it to another connection, and a watch left behind would shut that one. Taking the lock
    // also waits for a shutdown in progress, so the answer is final.
    std::lock_guard lock(mutex_);
    const auto it = watched_.find(key);
    const bool fired = it != watched_.end() && it->second.fired;
    if (it != watched_.end()) watched_.erase(it);
    return fired;
  }
  bool Fired(std::uint64_t key) {
    // Only looks: the watch stays in force until Disarm. An unknown key counts as not fired.
    std::lock_guard lock(mutex_);
    const auto it = watched_.find(key);
    return it != watched_.end() && it->second.fired;
  }

 private:
  struct Watched {
    int socket;
    std::chrono::steady_clock::time_point deadline;
    bool fired;
  };

  // Each pass shuts the sockets that are overdue and finds the nearest deadline left, then sleeps
  // until then or until Arm or the destructor wakes it. With deadlines 2 s and 6 s away it wakes
  // after 2 s, shuts the first, and sleeps the remaining 4 s. Waking early does no harm, since the
  // pass starts over from the clock.
  void Watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      // With nothing to watch, the thread still wakes once a minute; this is also the upper limit
      // for any sleep.
      auto next = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      const auto now = std::chrono::steady_clock::now();
      for (auto& [key, w] : watched_) {
        if (w.fired) continue;
        if (w.deadline <= now) {
          // Under the lock: the connection is not closed while it is watched.
          shutdown(w.socket, SHUT_RDWR);
          // The entry stays in the map, marked, so that Fired and Disarm can tell the request why
          // its connection broke. The mark also keeps later passes from shutting the same socket
          // again.
          w.fired = true;
        } else {
          next = std::min(next, w.deadline);
        }
      }
      changed_.wait_until(lock, next);
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, Watched> watched_;
  // Declared last on purpose: members are built in order of declaration, and the thread starts at
  // once on the mutex, the flag and the map above it.
  std::thread thread_;
};

// Arms the watchdog for one connection while it is in use.
class Deadline {
 public:
  // Takes the socket number once, at construction, so the object belongs to this one connection
  // and must end before that connection is closed or replaced.
  Deadline(Watchdog& dog, pqxx::connection_base& c, std::chrono::milliseconds after)
      : dog_(dog), key_(dog.Arm(c.sock(), after)), after_(after) {}
  ~Deadline() { dog_.Disarm(key_); }
  // Not copyable: a copy's destructor would disarm the key while the original still counts on it.
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool Fired() { return dog_.Fired(key_); }
  std::string Why() const { return "no answer within " + std::to_string(after_.count()) + " ms"; }

 private:
  Watchdog& dog_;
  std::uint64_t key_;
  std::chrono::milliseconds after_;
};

// SQLSTATEs of a database that is busy, going away or out of time, rather
// than of a wrong request: the class 08 (connection), 53 (resources), 57
// (operator intervention: a statement timeout is 57014), 58 (system), and
// lock timeouts and idle-transaction timeouts.
bool Unavailable(const std::string& state) {
  // The class is the first two characters of the five: "57014" gives "57" and counts as
  // unavailable, while "23505", a unique violation, gives "23" and does not. Bounded throws
  // StorageUnavailable for the first and std::runtime_error for the second.
  if (state.size() != 5) return false;
  const std::string group = state.substr(0, 2);
  return group == "08" || group == "53" || group == "57" || group == "58" || state == "55P03" ||
         state == "25P03";
}

// The channel on which a submitted run is announced to waiting workers.
constexpr const char* kRunsChannel = "hatakebuster_runs";

// Its base class sends the LISTEN when built and the UNLISTEN when destroyed, so it must go before
// its connection does.
class RunsReceiver final : public pqxx::notification_receiver {
 public:
  explicit RunsReceiver(pqxx::connection& c) : pqxx::notification_receiver(c, kRunsChannel) {}
  // Nothing to do here: the notice carries no run, it only ends the wait in AwaitRuns. Which run
  // to take is settled by ClaimRun, from the table.
  void operator()(const std::string&, int) override {}
};

// The reads of the table, prepared once on each connection: planning them
// costs about as much as running them.
const std::pair<const char*, const std::string*> kPrepared[] = {
    {"run", &kRunWithPlace},    {"first_page", &kFirstPage},       {"page_after", &kPageAfter},
    {"runs_up_to", &kRunsUpTo}, {"count_tie", &kCountVerifiedTie},
};
// These texts are plain C strings while those above are std::string objects, hence two tables and
// two loops in Connect. A name must be unique across all four tables, as they are prepared on the
// same connection.
const std::pair<const char*, const char*> kPreparedText[] = {
    {"block_at", kBlockAtPlace},     {"score_at", kScoreAtPlace},
    {"week_at", kWeekAtPlace},       {"tie_at", kTieAtPlace},
    {"count_score", kCountVerified}, {"count_block", kCountVerifiedBlock},
};

// Standing's reads (and its count of runs sent), prepared the same way.
const std::pair<const char*, const std::string*> kStandingPrepared[] = {
    {"player_best", &kPlayerBest},          {"player_runs", &kPlayerRuns},
    {"page_before", &kPageBefore},          {"rows_about", &kRowsAbout},
    {"player_daily", &kPlayerDailyResults},
};
const std::pair<const char*, const char*> kStandingPreparedText[] = {
    {"player", kPlayerById},           {"table_size", kTableSize},
    {"count_sent", kCountRunSent},     {"player_day_count", kPlayerDailyDayCount},
    {"player_days", kPlayerDailyDays},
};

// Each request goes through Bounded, which lends it a connection and a deadline; within it the
// method opens a transaction, and one that writes must commit itself, as a transaction that ends
// without commit is rolled back. The server's threads share this object: the pool, the watchdog
// and listenMutex_ are what they meet at.
class PostgresStorage final : public Storage {
 public:
  explicit PostgresStorage(const std::string& url)
      : connection_(BoundedConnectionString(url)),
        pool_([this] { return Connect(); }, kMostConnections, kConnectionWait) {
    // Covers the migration only. StorageUnavailable passes through with its type, so that a caller
    // can tell a database that is not there from one that refuses; a bad URL has already thrown
    // before this point, while connection_ was being built.
    try {
      Migrate();
    } catch (const StorageUnavailable&) {
      throw;
    } catch (const std::exception& e) {
      throw std::runtime_error(OneLine(e.what()));
    }
  }

  std::optional<std::int64_t> CreatePlayer(const std::string& name, const std::string& tokenHash,
                                           std::int64_t nowMs) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<std::int64_t> {
      pqxx::work w(c);
      // The key made by NameKey is stored next to the name. If the way keys are made changes,
      // stored ones have to be made anew, as RekeyPlayers does during a migration.
      const pqxx::result r = w.exec_params(kCreatePlayer, name, NameKey(name), tokenHash, nowMs);
      w.commit();
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::int64_t>();
    });
  }

  void InTransaction(const std::function<void(SqlTransaction&)>& work) override {
    // When `work` throws, the transaction is destroyed without a commit and nothing it wrote
    // remains. Bounded then replaces the exception by its own, so a caller cannot catch the type
    // that `work` threw, only StorageUnavailable or std::runtime_error.
    Bounded([&](pqxx::connection& c) {
      pqxx::work w(c);
      Statements statements(w);
      work(statements);
      w.commit();
      // Bounded keeps the body's result in a variable, which void does not allow, so there has to
      // be some value.
      return true;
    });
  }

  std::optional<std::int64_t> PlayerByTokenHash(const std::string& tokenHash) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<std::int64_t> {
      pqxx::read_transaction w(c);
      const pqxx::result r = w.exec_params(kPlayerByTokenHash, tokenHash);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::int64_t>();
    });
  }

  std::int64_t CreateTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs) override {
    // The seed is unsigned and PostgreSQL has no unsigned integers: 4000000000 would not fit a
    // signed 32-bit column, so it travels as 64 bits and is cast back in TicketIn and ClaimRun.
    return Bounded([&](pqxx::connection& c) {
      pqxx::work w(c);
      const pqxx::result r =
          w.exec_params(kCreateTicket, player, static_cast<std::int64_t>(seed), nowMs);
      w.commit();
      return r[0][0].as<std::int64_t>();
    });
  }

  std::int64_t CreateDailyTicket(std::int64_t player, std::uint32_t seed, std::int64_t nowMs,
                                 std::int64_t day) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::work w(c);
      const pqxx::result r =
          w.exec_params(kCreateDailyTicket, player, static_cast<std::int64_t>(seed), nowMs, day);
      w.commit();
      return r[0][0].as<std::int64_t>();
    });
  }

  std::string DailySecret(const std::string& fresh) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::work w(c);
      // Offers `fresh`, then reads what the table holds, both in one transaction. The caller must
      // go on with the returned secret and not with the one it passed in, as the two may differ.
      w.exec_params0(kKeepDailySecret, fresh);
      const pqxx::result r = w.exec(kDailySecret);
      w.commit();
      if (r.empty()) throw std::runtime_error("the daily secret was not kept");
      return Field<std::string>(r[0][0]);
    });
  }

  std::vector<RunRow> DailyTable(std::int32_t rules, std::int64_t day,
                                 std::int64_t limit) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<RunRow> rows;
      for (const pqxx::row& f : w.exec_params(kDailyTable, day, rules, limit)) {
        rows.push_back(ReadRun(f));
        // The rows come in the order of the table from its top, so the place is the number of rows
        // read so far: 1 for the first. The rank is set before CheckRunRow, which gets the
        // finished row.
        rows.back().rank = static_cast<std::int64_t>(rows.size());
        CheckRunRow(rows.back());
      }
      return rows;
    });
  }

  std::vector<DailyWinner> DailyWinners(std::int32_t rules, std::int64_t beforeDay,
                                        std::int64_t limit) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<DailyWinner> days;
      for (const pqxx::row& f : w.exec_params(kDailyWinners, beforeDay, rules, limit)) {
        // The column after the run's own holds the day. Note the order of parameters: the query
        // takes the day before the rules, the method the other way round.
        days.push_back(DailyWinner{Field<std::int64_t>(f[kRunColumnCount]), ReadRun(f)});
        days.back().run.rank = 1;
        CheckRunRow(days.back().run);
      }
      return days;
    });
  }

  PlayerDaily PlayerDays(std::int32_t rules, std::int64_t player, std::int64_t beforeDay,
                         std::int64_t limit) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      PlayerDaily daily;
      for (const pqxx::row& f : w.exec_prepared("player_daily", player, rules, beforeDay, limit)) {
        daily.days.push_back(DailyWinner{Field<std::int64_t>(f[kRunColumnCount]), ReadRun(f)});
        // Two columns follow the run's here: the day, then the player's place on that day.
        daily.days.back().run.rank = Field<std::int64_t>(f[kRunColumnCount + 1]);
        CheckRunRow(daily.days.back().run);
      }
      // Depends on the player alone, not on `rules`, `beforeDay` or `limit`, so it can be larger
      // than the number of days listed.
      daily.daysPlayed = Field<std::int64_t>(w.exec_prepared("player_day_count", player)[0][0]);
      return daily;
    });
  }

  std::vector<std::int64_t> DailyDays(std::int64_t player, std::int64_t limit) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      std::vector<std::int64_t> days;
      for (const pqxx::row& f : w.exec_prepared("player_days", player, limit))
        days.push_back(Field<std::int64_t>(f[0]));
      return days;
    });
  }

  std::optional<TicketRow> Ticket(std::int64_t id) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return TicketIn(w, id);
    });
  }

  std::pair<std::int64_t, std::string> SubmitRun(const NewRun& run) override {
    return Bounded([&](pqxx::connection& c) -> std::pair<std::int64_t, std::string> {
      pqxx::work w(c);
      // Read in the same transaction as the insert. A missing ticket and one of another player get
      // the same reason, so the answer does not tell which it was.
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
        // A row came back, so this run holds its ticket and round. With ON CONFLICT DO NOTHING, a
        // submission racing with another waits for that one's transaction to end, so of two at
        // once just one becomes pending.
        if (!r.empty()) {
          w.exec_prepared0("count_sent", run.player);
          // Heard by the waiting workers when the run is committed.
          w.exec0("NOTIFY " + std::string(kRunsChannel));
          w.commit();
          return {r[0][0].as<std::int64_t>(), "pending"};
        }
        reason = "reused";
      }
      // A refused run is stored too, already judged: judged_ms takes the same $6 as received_ms.
      // With first_use FALSE it lies outside the partial unique index, so any number of refused
      // runs of one ticket and round can stand beside the first.
      const pqxx::result r = w.exec_params(
          "INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, received_ms, "
          "first_use, state, reason, detail, judged_ms) VALUES ($1, $2, $3, $4, $5, $6, FALSE, "
          "'rejected', $7, $8, $6) RETURNING id",
          run.player, run.ticket, run.round, run.claimedScore, run.replay, run.receivedMs, reason,
          std::string(RejectionDetail(reason)));
      w.exec_prepared0("count_sent", run.player);
      w.commit();
      return {r[0][0].as<std::int64_t>(), "rejected"};
    });
  }

  std::optional<ClaimedRun> ClaimRun(const std::string& worker, std::int64_t nowMs,
                                     std::int64_t leaseMs) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<ClaimedRun> {
      // Takes the pending run with the lowest id whose lease is over. SKIP LOCKED passes by rows
      // that another worker is claiming at this moment, so two workers get different runs instead
      // of waiting for each other. With a lease of 30000 ms taken at 1000000, the run is free to
      // others again from 1030000 on.
      pqxx::work w(c);
      // One statement: the claim, the run, and its ticket's seed and time.
      const pqxx::result r = w.exec_params(
          "UPDATE runs SET worker = $1, lease_until_ms = $2 WHERE id = ("
          "  SELECT id FROM runs WHERE state = 'pending' AND lease_until_ms <= $3 "
          "  ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
          "RETURNING id, replay, round, claimed_score, received_ms, "
          "  (SELECT seed FROM tickets t WHERE t.id = ticket_id), "
          "  (SELECT issued_ms FROM tickets t WHERE t.id = ticket_id), attempts, "
          "  (SELECT daily_day FROM tickets t WHERE t.id = ticket_id)",
          worker, nowMs + leaseMs, nowMs);
      // Committed before the run is judged: the lease, not a row lock, holds it from here on, and
      // no connection is tied up by the work.
      w.commit();
      if (r.empty()) return std::nullopt;
      ClaimedRun claimed;
      claimed.id = r[0][0].as<std::int64_t>();
      claimed.submission.replay = Field<std::string>(r[0][1]);
      claimed.submission.round = Field<std::int32_t>(r[0][2]);
      claimed.submission.claimedScore = Field<std::int64_t>(r[0][3]);
      claimed.submission.receivedMs = Field<std::int64_t>(r[0][4]);
      // The attempts ended so far, not counting this one: claiming leaves the number alone and
      // ReleaseRun raises it.
      claimed.attempts = Field<std::int32_t>(r[0][7]);
      // Null when the run's ticket is not found; then the submission has neither seed nor time of
      // issue. Otherwise both come from the same ticket.
      if (!r[0][5].is_null()) {
        claimed.submission.ticketSeed = static_cast<std::uint32_t>(r[0][5].as<std::int64_t>());
        claimed.submission.issuedMs = Field<std::int64_t>(r[0][6]);
      }
      if (!r[0][8].is_null()) claimed.submission.dailyDay = r[0][8].as<std::int64_t>();
      return claimed;
    });
  }

  void AwaitRuns(std::int64_t maxMs) override {
    // One thread of the process listens at a time; the others wait for it.
    std::unique_lock lock(listenMutex_, std::chrono::milliseconds(maxMs));
    // Another thread was listening for the whole of maxMs, so this one has waited its time and
    // returns just as after a quiet wait.
    if (!lock.owns_lock()) return;
    try {
      if (!listener_) {
        listener_ = Connect();
        // Bounds the LISTEN sent by the receiver's constructor. It ends with this block, before
        // the longer deadline for the wait itself is armed.
        Deadline deadline(watchdog_, *listener_, kRequestDeadline);
        receiver_ = std::make_unique<RunsReceiver>(*listener_);
      }
      Deadline deadline(watchdog_, *listener_, std::chrono::milliseconds(maxMs) + kRequestDeadline);
      // Takes seconds and microseconds: 2500 ms becomes 2 and 500000. A notice and a wait that ran
      // out return alike, so the caller learns nothing from it but that it is time to look for a
      // run. The deadline above adds 6000 ms to maxMs, as silence during the wait is normal.
      listener_->await_notification(static_cast<long>(maxMs / 1000),
                                    static_cast<long>(maxMs % 1000) * 1000);
      if (deadline.Fired()) throw StorageUnavailable(deadline.Why());
    } catch (const std::exception& e) {
      // The next wait opens another connection; meanwhile, waiting is sleeping.
      LogLine("waiting for runs: %s", e.what());
      // The receiver goes first, since its destructor still uses the connection. Both deadlines
      // ended when the exception left the try block, so the socket is no longer watched when the
      // listener is closed.
      receiver_.reset();
      listener_.reset();
      // Released before the sleep, so that another thread can try to listen meanwhile. The sleep,
      // of 100 ms at most, keeps a caller that asks again at once from spinning while the database
      // is away.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(maxMs, 100)));
    }
  }

  bool FinishRun(std::int64_t id, const std::string& worker, const Verdict& verdict,
                 std::int64_t nowMs) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::work w(c);
      const pqxx::result r =
          w.exec_params(kFinishRun, std::string(verdict.verified ? "verified" : "rejected"),
                        verdict.reason, verdict.detail, verdict.score, verdict.maxCombo,
                        verdict.hitRate, verdict.frames, verdict.rules, nowMs, id, worker);
      // No row means that this worker no longer holds the run. Leaving without a commit drops the
      // transaction, and neither figures nor counts are written.
      if (r.empty()) return false;
      WriteRunPlay(w, id, verdict);
      // A hidden player's run is kept out of the counts (moderation.h).
      if (verdict.verified && Field<std::string>(r[0][1]) == "verified") {
        // The three counts change in the transaction of the verdict, so readers see a run and its
        // part in the counts appear together. Scores finds a deep page by counts, so a verified
        // run left out of them would shift the places.
        w.exec_prepared("count_score", verdict.rules, verdict.score);
        w.exec_prepared("count_block", verdict.rules, verdict.score);
        w.exec_prepared("count_tie", verdict.rules, verdict.score, Field<std::int64_t>(r[0][0]));
      }
      w.commit();
      return true;
    });
  }

  bool HoldRun(std::int64_t id, const std::string& worker, std::int64_t untilMs) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::work w(c);
      const pqxx::result r = w.exec_params(kHoldRun, untilMs, id, worker);
      w.commit();
      // False tells the worker that no row was updated for this id and worker, so it cannot count
      // on the longer lease.
      return !r.empty();
    });
  }

  std::string ReleaseRun(std::int64_t id, const std::string& worker, const Verdict& fault,
                         std::int64_t nowMs, std::int64_t retryAtMs, int maxAttempts) override {
    return Bounded([&](pqxx::connection& c) -> std::string {
      // With maxAttempts 3, a run at attempts 1 goes to 2 and stays pending, its lease set to
      // retryAtMs so that ClaimRun passes it by until then. At attempts 2 the sum reaches 3, and
      // the run is rejected with the reason and detail of `fault`.
      pqxx::work w(c);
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
      // Empty when the run was no longer pending or no longer this worker's; otherwise the state
      // it has now, "pending" or "rejected".
      return r.empty() ? std::string() : Field<std::string>(r[0][0]);
    });
  }

  std::optional<RunRow> Run(std::int64_t id) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<RunRow> {
      pqxx::read_transaction w(c);
      // One statement: one snapshot for the run and its place.
      const pqxx::result r = w.exec_prepared("run", id);
      if (r.empty()) return std::nullopt;
      RunRow row = ReadRun(r[0]);
      // The extra column counts the runs placed before this one, so 0 gives place 1.
      row.rank = Field<std::int64_t>(r[0][kRunColumnCount]) + 1;
      ReadRunPlay(w, row);
      CheckRunRow(row);
      return row;
    });
  }

  std::optional<std::string> RunReplay(std::int64_t id) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<std::string> {
      pqxx::read_transaction w(c);
      const pqxx::result r = w.exec_params(kRunReplay, id);
      if (r.empty()) return std::nullopt;
      return Field<std::string>(r[0][0]);
    });
  }

  std::vector<RunRow> Scores(std::int32_t rules, std::int64_t limit, std::int64_t offset) override {
    return Bounded([&](pqxx::connection& c) {
      // The first page needs no search for its start, and a negative offset is read as none. The
      // rows are numbered from 1.
      if (offset <= 0) {
        pqxx::read_transaction w(c);
        return ReadPage(w.exec_prepared("first_page", rules, limit), 0);
      }
      // One snapshot for the counts and the rows.
      Snapshot w(c);
      // Narrows the offset step by step through counts instead of walking over all earlier rows.
      // Say offset 120: a block with 100 runs before it leaves 20 to find inside; a score with 15
      // of the block before it makes `before` 115 and the place among its ties 5; a week with 3
      // ties before it leaves 2 for tie_at.
      const pqxx::result block = w.exec_prepared("block_at", rules, offset);
      // No block, or below no score, reaches this far: the offset is past the end of the table,
      // and the page is empty.
      if (block.empty()) return std::vector<RunRow>();
      const auto blockBefore = Field<std::int64_t>(block[0][1]);
      const pqxx::result at = w.exec_prepared("score_at", rules, Field<std::int64_t>(block[0][0]),
                                              offset - blockBefore);
      if (at.empty()) return std::vector<RunRow>();
      const auto score = Field<std::int32_t>(at[0][0]);
      const auto before = blockBefore + Field<std::int64_t>(at[0][1]);
      // Its week among the ties, then its place in that week.
      const std::int64_t place = std::max<std::int64_t>(0, offset - before);
      std::optional<std::pair<std::int64_t, std::int64_t>> tie;
      const pqxx::result week = w.exec_prepared("week_at", rules, score, place);
      if (!week.empty()) {
        const pqxx::result r =
            w.exec_prepared("tie_at", rules, score, Field<std::int64_t>(week[0][0]),
                            place - Field<std::int64_t>(week[0][1]));
        if (!r.empty()) tie.emplace(Field<std::int64_t>(r[0][0]), Field<std::int64_t>(r[0][1]));
      }
      // `tie` stays empty when the week or the run in it was not found, and StartBefore then has
      // only the score to go by. The cursor is a place to read on from, so PageAfter numbers its
      // first row offset + 1.
      const ScoreCursor start = StartBefore(score, tie);
      return PageAfter(w, rules, limit, start, offset);
    });
  }

  std::vector<RunRow> ScoresAfter(std::int32_t rules, std::int64_t limit,
                                  const ScoreCursor& after) override {
    return Bounded([&](pqxx::connection& c) {
      // The count and the page are separate statements; the snapshot makes both see the same
      // table, or a run verified in between would shift the numbers. The count takes in the run at
      // the cursor: with 40 runs up to it, the page starts at 41.
      Snapshot w(c);
      const pqxx::result before =
          w.exec_prepared("runs_up_to", rules, after.score, after.receivedMs, after.id);
      return PageAfter(w, rules, limit, after, Field<std::int64_t>(before[0][0]));
    });
  }

  std::optional<PlayerStanding> Player(std::int32_t rules, std::int64_t id, std::int64_t recent,
                                       std::int64_t beforeRun) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<PlayerStanding> {
      Snapshot w(c);
      const pqxx::result player = w.exec_prepared("player", id, rules);
      if (player.empty()) return std::nullopt;
      PlayerStanding standing;
      standing.id = Field<std::int64_t>(player[0][0]);
      standing.name = Field<std::string>(player[0][1]);
      standing.createdMs = Field<std::int64_t>(player[0][2]);
      standing.runs = Field<std::int64_t>(player[0][3]);
      standing.tableSize = Field<std::int64_t>(player[0][4]);
      standing.hidden = Field<std::int64_t>(player[0][5]) != 0;
      const pqxx::result best = w.exec_prepared("player_best", id, rules);
      if (!best.empty()) standing.best = RankedRun(best[0]);
      standing.recent = ReadPage(w.exec_prepared("player_runs", id, beforeRun, recent), 0);
      // ReadPage numbered these rows by their position in the player's list, which is not a place
      // in the table, so the ranks are cleared to 0. Only `best` carries a real one.
      for (RunRow& row : standing.recent) row.rank = 0;
      return standing;
    });
  }

  std::optional<ScoresAroundRun> ScoresAround(std::int32_t rules, std::int64_t run,
                                              std::int64_t limit) override {
    return Bounded([&](pqxx::connection& c) -> std::optional<ScoresAroundRun> {
      Snapshot w(c);
      const pqxx::result r = w.exec_prepared("run", run);
      if (r.empty()) return std::nullopt;
      RunRow found = RankedRun(r[0]);
      // Only a verified run of the asked rules has a place in this table; anything else is
      // answered like a run that does not exist.
      if (found.state != "verified" || found.rules != rules) return std::nullopt;
      std::vector<RunRow> about;
      // The run itself takes one of the `limit` rows, so its neighbours are asked for with limit -
      // 1.
      for (const pqxx::row& f : w.exec_prepared("rows_about", rules, found.score, found.receivedMs,
                                                found.id, limit - 1)) {
        about.push_back(ReadRun(f));
      }
      return AroundRun(std::move(found), std::move(about), limit);
    });
  }

  std::vector<RunRow> ScoresBefore(std::int32_t rules, std::int64_t limit,
                                   const ScoreCursor& before) override {
    return Bounded([&](pqxx::connection& c) {
      Snapshot w(c);
      // The count must leave out the run at the cursor, so it is taken up to the point just before
      // it. For a cursor at place 41 that gives 40, the place of the last row of the page.
      const ScoreCursor upTo = JustBefore(before);
      const pqxx::result places =
          w.exec_prepared("runs_up_to", rules, upTo.score, upTo.receivedMs, upTo.id);
      return PageBefore(w, rules, limit, before, Field<std::int64_t>(places[0][0]));
    });
  }

  std::int64_t TableSize(std::int32_t rules) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return Field<std::int64_t>(w.exec_prepared("table_size", rules)[0][0]);
    });
  }

  std::int64_t CountRuns(const std::string& state) override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      return w.exec_params(kCountRuns, state)[0][0].as<std::int64_t>();
    });
  }

  PendingQueue Pending() override {
    return Bounded([&](pqxx::connection& c) {
      pqxx::read_transaction w(c);
      // exec1 throws unless exactly one row comes back, so the query must give its two numbers for
      // an empty queue as well; as<> throws on a NULL here, where Field would give 0.
      const pqxx::row row = w.exec1(kPendingQueue);
      return PendingQueue{row[0].as<std::int64_t>(), row[1].as<std::int64_t>()};
    });
  }

 private:
  using Snapshot = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

  // Used for the pool's connections and for the listener. A failure to connect becomes
  // StorageUnavailable here, because the pool's Take() in Bounded stands outside the try block
  // that sorts the errors.
  std::unique_ptr<pqxx::connection> Connect() {
    try {
      auto c = std::make_unique<pqxx::connection>(connection_);
      // Prepared when first used, on this connection.
      for (const auto& [name, sql] : kPrepared) c->prepare(name, *sql);
      for (const auto& [name, sql] : kPreparedText) c->prepare(name, sql);
      for (const auto& [name, sql] : kStandingPrepared) c->prepare(name, *sql);
      for (const auto& [name, sql] : kStandingPreparedText) c->prepare(name, sql);
      return c;
    } catch (const pqxx::broken_connection& e) {
      throw StorageUnavailable("PostgreSQL: " + OneLine(e.what()));
    }
  }

  // Runs `body` on a connection of the pool within `after`: a lost
  // connection, a timeout or a server gone quiet throws StorageUnavailable
  // (and the connection is closed), any other error std::runtime_error, each
  // with one line.
  template <typename Body>
  std::invoke_result_t<Body&, pqxx::connection&> Bounded(
      Body&& body, std::chrono::milliseconds after = kRequestDeadline) {
    auto c = pool_.Take();
    // In an optional so that it can be ended early: the watch must be off before Discard closes
    // the connection. It is built in place because a Deadline can be neither copied nor moved.
    std::optional<Deadline> deadline(std::in_place, watchdog_, *c, after);
    try {
      auto result = body(*c);
      // Asked before reset(), which removes the watch and its mark with it. A result that came in
      // spite of a late shutdown is still returned, as the body has done its work.
      const bool fired = deadline->Fired();
      deadline.reset();
      // Its socket is shut: the answer came, but the connection is done.
      if (fired) c.Discard();
      return result;
    } catch (const std::exception& e) {
      const bool fired = deadline->Fired();
      // Once the watchdog has fired, libpq reports only a closed connection, so the deadline's own
      // text is used as the better reason.
      const std::string why = "PostgreSQL: " + (fired ? deadline->Why() : OneLine(e.what()));
      deadline.reset();
      // in_doubt_error means that the connection broke during a commit: the change may or may not
      // have been made. A caller that sees StorageUnavailable therefore cannot take it that
      // nothing was written.
      const bool lost = fired || !c->is_open() ||
                        dynamic_cast<const pqxx::broken_connection*>(&e) != nullptr ||
                        dynamic_cast<const pqxx::in_doubt_error*>(&e) != nullptr;
      const auto* sql = dynamic_cast<const pqxx::sql_error*>(&e);
      if (lost) c.Discard();
      // A statement timeout also throws StorageUnavailable, but its connection is still good and
      // is not discarded; only a lost one is.
      if (lost || (sql != nullptr && Unavailable(sql->sqlstate()))) throw StorageUnavailable(why);
      throw std::runtime_error(why);
    }
  }

  static std::vector<RunRow> PageAfter(pqxx::transaction_base& w, std::int32_t rules,
                                       std::int64_t limit, const ScoreCursor& after,
                                       std::int64_t before) {
    return ReadPage(
        w.exec_prepared("page_after", rules, after.score, after.receivedMs, after.id, limit),
        before);
  }

  // Standing's parts: the page before a place, with `placesBefore` runs
  // placed before it; a run with its place (kRunColumns and kRunsBefore).
  static std::vector<RunRow> PageBefore(pqxx::transaction_base& w, std::int32_t rules,
                                        std::int64_t limit, const ScoreCursor& before,
                                        std::int64_t placesBefore) {
    if (limit <= 0) return {};
    std::vector<RunRow> rows;
    for (const pqxx::row& f :
         w.exec_prepared("page_before", rules, before.score, before.receivedMs, before.id, limit)) {
      rows.push_back(ReadRun(f));
    }
    // The rows are handed over as the query gave them, along with the count of places before the
    // cursor; RowsBefore makes the page from both.
    return RowsBefore(std::move(rows), placesBefore);
  }

  static RunRow RankedRun(const pqxx::row& f) {
    RunRow row = ReadRun(f);
    row.rank = Field<std::int64_t>(f[kRunColumnCount]) + 1;
    CheckRunRow(row);
    return row;
  }

  // The rows of a page whose first row is at place `before` + 1.
  static std::vector<RunRow> ReadPage(const pqxx::result& r, std::int64_t before) {
    std::vector<RunRow> rows;
    for (const pqxx::row& f : r) {
      rows.push_back(ReadRun(f));
      // Counted after push_back, so size() is already 1 for the first row: with `before` 50 the
      // ranks run 51, 52 and on.
      rows.back().rank = before + static_cast<std::int64_t>(rows.size());
      CheckRunRow(rows.back());
    }
    return rows;
  }

  // Takes the caller's transaction, so that SubmitRun can check the ticket within the one it
  // writes in, while Ticket uses a read-only one.
  static std::optional<TicketRow> TicketIn(pqxx::transaction_base& w, std::int64_t id) {
    const pqxx::result r = w.exec_params(kTicketById, id);
    if (r.empty()) return std::nullopt;
    TicketRow row{Field<std::int64_t>(r[0][0]),
                  Field<std::int64_t>(r[0][1]),
                  static_cast<std::uint32_t>(Field<std::int64_t>(r[0][2])),
                  Field<std::int64_t>(r[0][3]),
                  {}};
    // Stays unset for a ticket without a day, which keeps it apart from day 0.
    if (!r[0][4].is_null()) row.daily = r[0][4].as<std::int64_t>();
    return row;
  }

  static void RekeyPlayers(pqxx::work& w) {
    // All names are read before the first change, as RekeyNames works on the whole set at once.
    // The updates are then sent in the order it returns them, within the migration's transaction,
    // so a failure leaves the old keys in place.
    std::vector<StoredName> players;
    for (const pqxx::row& f : w.exec(kPlayerNames)) {
      players.push_back({f[0].as<std::int64_t>(), f[1].as<std::string>(), f[2].as<std::string>()});
    }
    const NameKeyChanges changes = RekeyNames(std::move(players));
    for (const auto& [id, key] : changes.updates) {
      w.exec_params(kSetNameKey, key, id);
    }
    for (const std::string& note : changes.notes) {
      std::fprintf(stderr, "hatakebuster-server: %s\n", note.c_str());
    }
  }

  void Migrate() {
    // Everything happens in one transaction: if a step fails, the tables and the version stay as
    // they were. SET LOCAL ends with it, so the connection goes back to the pool with its usual
    // timeout, and the advisory lock is released at the same moment. A second server waits for
    // that lock, then reads the new version and has no steps left.
    Bounded(
        [&](pqxx::connection& c) {
          pqxx::work w(c);
          // Building an index on a large table takes longer than a request.
          w.exec("SET LOCAL statement_timeout = 0");
          // One server migrates at a time.
          w.exec("SELECT pg_advisory_xact_lock(7210518)");
          w.exec(kCreateSchemaVersion);
          pqxx::result r = w.exec(kSchemaVersionOf);
          int version = 0;
          if (r.empty()) {
            w.exec(kFirstSchemaVersion);
          } else {
            // A NULL becomes -1 and is refused by the check below, rather than being taken for a
            // new database at version 0.
            version = Field<int>(r[0][0], -1);
          }
          if (version < 0 || version > kSchemaVersion) {
            throw std::runtime_error("the database is of schema version " +
                                     std::to_string(version) + ", which this server (version " +
                                     std::to_string(kSchemaVersion) + ") does not know");
          }
          // Each pass goes from `version` to version + 1: a new database runs steps 1 to
          // kSchemaVersion, one already at kSchemaVersion runs none. A step may have no SQL for
          // PostgreSQL. The names are rekeyed after the SQL of their step and before later steps,
          // which then find the new keys.
          for (; version < kSchemaVersion; ++version) {
            const std::string sql = Migration(version + 1, kPostgres);
            if (!sql.empty()) w.exec(sql);
            if (version + 1 == kNameKeysVersion) RekeyPlayers(w);
          }
          w.exec_params(kSetSchemaVersion, version);
          w.commit();
          return version;
        },
        kMigrationDeadline);
  }

  const std::string connection_;  // the URL's settings and the bounds
  Watchdog watchdog_;
  // The order of these members matters. Connect() reads connection_, so that comes first, and the
  // pool goes before the watchdog when the object is destroyed.
  ConnectionPool<pqxx::connection> pool_;
  std::timed_mutex listenMutex_;
  std::unique_ptr<pqxx::connection> listener_;  // LISTENs on kRunsChannel
  // Declared after the listener and so destroyed before it, as its destructor still uses that
  // connection. Both are touched only under listenMutex_.
  std::unique_ptr<RunsReceiver> receiver_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url) {
  // The constructor migrates the schema, so the storage returned is ready for use; a bad URL, a
  // database out of reach or an unknown schema version throws from here.
  return std::make_unique<PostgresStorage>(url);
}

}  // namespace hb::server
