// Where the server keeps its players, tickets and runs: one interface, with
// SQLite (one file, the default) and PostgreSQL (shared by several server
// and worker processes) behind it. Every method may be called from any
// thread; every query is parameterised. A backend makes and migrates its
// schema itself when it opens.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "server/verdict.h"

namespace hb::server {

// The version of the tables; opening an older database migrates it.
inline constexpr int kSchemaVersion = 10;

// Thrown by a backend when the database did not answer within its bounds
// (a connect, statement or lock timeout, a lost connection): the request
// that met it answers 503 and may be tried again. Its text is for the log,
// never for the client.
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TicketRow {
  std::int64_t id = 0;
  std::int64_t player = 0;
  std::uint32_t seed = 0;
  std::int64_t issuedMs = 0;
  std::optional<std::int64_t> daily;  // the day of a daily challenge's ticket (daily.h)
};

struct NewRun {
  std::int64_t player = 0;
  std::int64_t ticket = 0;
  std::int32_t round = 0;
  std::int64_t claimedScore = 0;
  std::string replay;
  std::int64_t receivedMs = 0;
};

// A run a worker has claimed, with all it needs to judge it.
struct ClaimedRun {
  std::int64_t id = 0;
  Submission submission;
  std::int32_t attempts = 0;  // how often it was given back before (ReleaseRun)
};

struct RunRow {
  std::int64_t id = 0;
  std::int64_t player = 0;
  std::string name;
  std::string state;  // pending, verified or rejected
  std::string reason;
  std::string detail;
  std::int32_t round = 0;
  std::int64_t claimedScore = 0;
  std::int32_t score = 0;
  std::int32_t maxCombo = 0;
  std::int32_t hitRate = 0;
  std::int32_t frames = 0;
  std::int32_t rules = 0;
  std::int64_t receivedMs = 0;
  std::int64_t judgedMs = 0;  // when the verdict was given; 0 while pending
  std::int64_t rank = 0;      // place in the table of its rules version; 0 unless verified
  // How it was played and its flags for review (Verdict's); zeros and ""
  // while pending.
  std::string flags;
  PlayStats play;
};

// A place in a table of scores, between two rows: after the run of this
// score, time received and id (ties go by the time received, then by id).
struct ScoreCursor {
  std::int32_t score = 0;
  std::int64_t receivedMs = 0;
  std::int64_t id = 0;
};

// The text of a place in the table that a client passes back for the next
// page: "score.received.id" of the last row of a page; NextCursor gives ""
// when the page was not full (the table's end). ParseCursor takes only
// three whole numbers (of 18 digits at most), the first of them an int32.
std::string CursorText(const RunRow& row);
std::string NextCursor(const std::vector<RunRow>& rows, std::int64_t limit);
bool ParseCursor(const std::string& text, ScoreCursor& cursor);

// Where a player stands in the table of one rules version.
struct PlayerStanding {
  std::int64_t id = 0;
  std::string name;
  std::int64_t createdMs = 0;
  std::int64_t runs = 0;       // runs sent, in every state and rules version
  std::optional<RunRow> best;  // the best verified run of the rules, with its rank
  std::int64_t tableSize = 0;  // the verified runs of the rules' whole table
  std::vector<RunRow> recent;  // their runs, newest first (no ranks)
  bool hidden = false;         // hidden by the moderators (moderation.h)
};

// The place of a run in its table and the rows about it (Storage::ScoresAround).
struct ScoresAroundRun {
  RunRow run;                // with its rank
  std::vector<RunRow> rows;  // best first, the run among them
};

struct PendingQueue {
  std::int64_t runs = 0;
  std::int64_t oldestMs = 0;
};

// A transaction of statements written once for both backends (the
// moderation's, moderation.cpp): parameters $1, $2... are whole numbers or
// text; every value of a row comes back as text ("" for NULL).
using SqlValue = std::variant<std::int64_t, std::string>;
using SqlRow = std::vector<std::string>;
class SqlTransaction {
 public:
  virtual ~SqlTransaction() = default;
  virtual std::vector<SqlRow> Query(const std::string& sql,
                                    const std::vector<SqlValue>& params = {}) = 0;
};

// The winner of a past day of the daily challenge.
struct DailyWinner {
  std::int64_t day = 0;
  RunRow run;  // ranked 1
};

// A player's days of the daily challenge: on how many days they have a
// verified run, and their best run of each of the latest days, with its
// rank in that day's table.
struct PlayerDaily {
  std::int64_t daysPlayed = 0;
  std::vector<DailyWinner> days;  // latest first; run.rank: the rank that day
};

class Storage {
 public:
  virtual ~Storage() = default;

  // The new player's id, or nullopt when the name's NameKey is taken; `name` is
  // one CheckPlayerName gave.
  virtual std::optional<std::int64_t> CreatePlayer(const std::string& name,
                                                   const std::string& tokenHash,
                                                   std::int64_t nowMs) = 0;
  virtual std::optional<std::int64_t> PlayerByTokenHash(const std::string& tokenHash) = 0;
  virtual std::int64_t CreateTicket(std::int64_t player, std::uint32_t seed,
                                    std::int64_t nowMs) = 0;
  virtual std::optional<TicketRow> Ticket(std::int64_t id) = 0;
  // Stores a run as pending, or as rejected at once with `reason` (an
  // unknown or another player's ticket, a (ticket, round) used before).
  // Returns its id and state.
  virtual std::pair<std::int64_t, std::string> SubmitRun(const NewRun& run) = 0;
  // Claims the oldest pending run that no live lease holds, for `leaseMs`
  // (a run given back waits out its retry time the same way).
  virtual std::optional<ClaimedRun> ClaimRun(const std::string& worker, std::int64_t nowMs,
                                             std::int64_t leaseMs) = 0;
  // Waits up to `maxMs` for news of a submitted run (PostgreSQL: a
  // notification from any process); a backend that hears none sleeps a
  // little. Returns early or late without harm: workers claim after it.
  virtual void AwaitRuns(std::int64_t maxMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(maxMs, 100)));
  }
  // Records the verdict of a claimed run (and, when verified, counts it at
  // its score: whatever makes a run verified or takes that away keeps
  // score_counts in the same transaction); false when the run is no longer
  // this worker's (its lease ran out and another worker has it) or no longer
  // pending, in which case nothing changes.
  virtual bool FinishRun(std::int64_t id, const std::string& worker, const Verdict& verdict,
                         std::int64_t nowMs) = 0;
  // Holds a claimed run for longer: its lease now runs until `untilMs`.
  // False when the run is no longer this worker's or no longer pending.
  virtual bool HoldRun(std::int64_t id, const std::string& worker, std::int64_t untilMs) = 0;
  // Gives back a claimed run that could not be judged through a fault of
  // ours (the verifier could not start, or died): it stays pending, claimed
  // by nobody, and may be claimed again from `retryAtMs`, unless it has now
  // been given back `maxAttempts` times, in which case it gets `fault` as
  // its verdict, given at `nowMs`. Returns the run's state afterwards
  // ("pending" or "rejected"), or "" when the run is no longer this
  // worker's, in which case nothing changes.
  virtual std::string ReleaseRun(std::int64_t id, const std::string& worker, const Verdict& fault,
                                 std::int64_t nowMs, std::int64_t retryAtMs, int maxAttempts) = 0;
  virtual std::optional<RunRow> Run(std::int64_t id) = 0;
  virtual std::optional<std::string> RunReplay(std::int64_t id) = 0;
  // Verified runs of `rules`, best first (ties: the earlier received first,
  // then the lower id), from place `offset` (0 for the first). Any offset
  // costs about the same: the counts of each score find its score, and an
  // offset among that score's ties is the rest. Past the table: no rows.
  virtual std::vector<RunRow> Scores(std::int32_t rules, std::int64_t limit,
                                     std::int64_t offset) = 0;
  // The same from the place after `after`, one range of an index.
  virtual std::vector<RunRow> ScoresAfter(std::int32_t rules, std::int64_t limit,
                                          const ScoreCursor& after) = 0;
  // Standing: a player, a run's neighbours and the pages before a place.

  // Player `id` with their best verified run of `rules` and their `recent`
  // runs of id below `beforeRun`, newest first; nullopt for no such player.
  // Each part is one range of an index, and the rank one of the counts'.
  virtual std::optional<PlayerStanding> Player(std::int32_t rules, std::int64_t id,
                                               std::int64_t recent, std::int64_t beforeRun) = 0;
  // Run `run` and up to `limit` rows of its table in all about it, the run
  // as near their middle as the table's ends allow; nullopt when the run is
  // not in the table of `rules` (unknown, not verified, other rules).
  virtual std::optional<ScoresAroundRun> ScoresAround(std::int32_t rules, std::int64_t run,
                                                      std::int64_t limit) = 0;
  // The `limit` rows just before the place `before`, best first: the page
  // before one that starts there.
  virtual std::vector<RunRow> ScoresBefore(std::int32_t rules, std::int64_t limit,
                                           const ScoreCursor& before) = 0;
  // The number of verified runs of `rules`: the blocks' counts summed.
  virtual std::int64_t TableSize(std::int32_t rules) = 0;

  // The daily challenge (daily.h).

  // A ticket of the challenge of `day`, with that day's seed.
  virtual std::int64_t CreateDailyTicket(std::int64_t player, std::uint32_t seed,
                                         std::int64_t nowMs, std::int64_t day) = 0;
  // The secret the days' seeds come from: the one kept, or `fresh` kept
  // now when there is none yet (every server of a database gets the same).
  virtual std::string DailySecret(const std::string& fresh) = 0;
  // The table of `day`: each player's best verified run of `rules` on that
  // day's tickets, best first (ties: the earlier received, then the lower
  // id), ranked; `limit` rows at most.
  virtual std::vector<RunRow> DailyTable(std::int32_t rules, std::int64_t day,
                                         std::int64_t limit) = 0;
  // The winners of the `limit` latest days before `beforeDay` that have one.
  virtual std::vector<DailyWinner> DailyWinners(std::int32_t rules, std::int64_t beforeDay,
                                                std::int64_t limit) = 0;
  // Player `player`'s best run of `rules` on each of the `limit` latest days
  // before `beforeDay` they played, ranked in its day's table, and the
  // number of days they played.
  virtual PlayerDaily PlayerDays(std::int32_t rules, std::int64_t player, std::int64_t beforeDay,
                                 std::int64_t limit) = 0;
  // The latest `limit` days on which player `player` has a verified run of
  // the challenge, latest first.
  virtual std::vector<std::int64_t> DailyDays(std::int64_t player, std::int64_t limit) = 0;

  // How many runs are in each state (for tests and benchmarks).
  virtual std::int64_t CountRuns(const std::string& state) = 0;

  // Runs `work` in one write transaction: committed when it returns, rolled
  // back when it throws (the exception goes on).
  virtual void InTransaction(const std::function<void(SqlTransaction&)>& work) = 0;

  // The runs waiting for a verdict: how many, and when the oldest arrived
  // (0 with none), for monitoring.
  virtual PendingQueue Pending() = 0;
};

// Opens "postgresql://..." (or "postgres://...") with PostgreSQL, anything
// else as the path of an SQLite file. Throws std::runtime_error with one
// line when it cannot.
std::unique_ptr<Storage> OpenStorage(const std::string& where);
// OpenStorage at start-up: a PostgreSQL server that does not answer yet
// (down, out of reach, starting) is tried again, with one log line a try
// and growing pauses, for up to `waitMs` (0: not at all); anything else
// fails at once. Throws std::runtime_error with one line when it gives up.
std::unique_ptr<Storage> OpenStorageWaiting(const std::string& where, std::int64_t waitMs);

// A write waits up to `busyMs` for another connection's write (then
// StorageUnavailable); reads never wait for writes.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int busyMs = 5000);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url);

}  // namespace hb::server
