// The storage backends on their own: ranks and pages against a table sorted
// here, the migration of an older database, the cursors of pages, rows that
// this server did not write, and a write that waits too long while reads go
// on. SQLite always; PostgreSQL too when HB_TEST_POSTGRES_URL names a
// database (tests/server_runs/postgres_storage.sh starts one and runs these).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <tuple>

#ifdef HB_SERVER_POSTGRESQL
#include <pqxx/pqxx>
#endif

#include "server/pages.h"
#include "server/schema.h"
#include "server/storage.h"
#include "support/scratch_dir.h"
#include "test_backend.h"

namespace hb::server {
namespace {

using testing::ScratchDir;

// Runs SQL on a connection of its own, beside the storage under test.
class SideConnection {
 public:
  virtual ~SideConnection() = default;
  virtual void Exec(const std::string& sql) = 0;
};

class SqliteSide final : public SideConnection {
 public:
  explicit SqliteSide(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~SqliteSide() override { sqlite3_close(db_); }
  void Exec(const std::string& sql) override {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
  }

 private:
  sqlite3* db_ = nullptr;
};

#ifdef HB_SERVER_POSTGRESQL
class PostgresSide final : public SideConnection {
 public:
  explicit PostgresSide(const std::string& url) : connection_(url) {}
  void Exec(const std::string& sql) override {
    pqxx::nontransaction w(connection_);
    w.exec(sql);
  }

 private:
  pqxx::connection connection_;
};
#endif

constexpr std::int64_t kNowMs = 1766000000000;

class StorageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string why;
    where_ = BackendWhere(GetParam(), scratch_.Path(), why);
    if (where_.empty()) GTEST_SKIP() << why;
    storage_ = OpenStorage(where_);
    rules_ = OwnRulesVersion();
    player_ = NewPlayer("p");
  }

  std::unique_ptr<SideConnection> Side() {
#ifdef HB_SERVER_POSTGRESQL
    if (GetParam() == "postgres") return std::make_unique<PostgresSide>(where_);
#endif
    return std::make_unique<SqliteSide>(where_);
  }

  std::int64_t NewPlayer(const std::string& name) {
    const std::string unique = name + std::to_string(rules_) + "-" + std::to_string(++players_);
    const std::optional<std::int64_t> id = storage_->CreatePlayer(unique, "hash-" + unique, 1);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // A run submitted, claimed and judged: verified at `score` or rejected.
  std::int64_t AddRun(std::int32_t score, std::int64_t receivedMs, bool verified = true,
                      std::int32_t rules = 0, std::int64_t player = 0) {
    if (player == 0) player = player_;
    const std::int64_t ticket = storage_->CreateTicket(player, 7, receivedMs - 1000);
    const auto [id, state] =
        storage_->SubmitRun(NewRun{player, ticket, 1, score, "replay", receivedMs});
    EXPECT_EQ(state, "pending");
    const std::optional<ClaimedRun> claimed = storage_->ClaimRun("tester", kNowMs, 60000);
    EXPECT_TRUE(claimed && claimed->id == id);
    Verdict verdict;
    verdict.verified = verified;
    verdict.reason = verified ? "" : "score";
    verdict.score = verified ? score : 0;
    verdict.rules = rules != 0 ? rules : rules_;
    EXPECT_TRUE(storage_->FinishRun(id, "tester", verdict, receivedMs + 1));
    return id;
  }

  std::vector<std::int64_t> Ids(const std::vector<RunRow>& rows) {
    std::vector<std::int64_t> ids;
    for (const RunRow& row : rows) ids.push_back(row.id);
    return ids;
  }

  ScratchDir scratch_;
  std::string where_;
  std::unique_ptr<Storage> storage_;
  std::int32_t rules_ = 0;
  std::int64_t player_ = 0;
  int players_ = 0;
};

struct Expected {
  std::int32_t score;
  std::int64_t receivedMs;
  std::int64_t id;
  bool operator<(const Expected& o) const {
    return std::tie(o.score, receivedMs, id) < std::tie(score, o.receivedMs, o.id);
  }
};

TEST_P(StorageTest, RanksAndPagesFollowTheSortedTable) {
  // Many ties, times received out of the order of the ids, rejected runs
  // and another rules version's runs among them.
  // The counts' blocks of 128 scores: their edges, and below 0.
  const std::int32_t scores[] = {40, 500, 0,   40,  77,  40,  -3,   500,   0,
                                 77, 40,  127, 128, 255, 256, -129, 16000, -128};
  std::vector<Expected> table;
  std::vector<std::int64_t> rejected;
  for (int i = 0; i < 60; ++i) {
    const std::int32_t score = scores[i % 18];
    // Four weeks received (the ties' counts go by week), one before 1970.
    const std::int64_t receivedMs = 604800000 * ((i * 5) % 4 - 1) + 1000 * ((i * 37) % 5) - 500;
    if (i % 9 == 4) {
      rejected.push_back(AddRun(score, receivedMs, false));
    } else if (i % 9 == 7) {
      AddRun(score + 1000, receivedMs, true, rules_ + 1);
    } else {
      table.push_back({score, receivedMs, AddRun(score, receivedMs)});
    }
  }
  std::sort(table.begin(), table.end());
  const auto n = static_cast<std::int64_t>(table.size());

  for (std::int64_t place = 0; place < n; ++place) {
    const std::optional<RunRow> run = storage_->Run(table[place].id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->state, "verified");
    EXPECT_EQ(run->rank, place + 1) << "run " << table[place].id;
  }
  for (const std::int64_t id : rejected) {
    EXPECT_EQ(storage_->Run(id)->rank, 0);
    EXPECT_EQ(storage_->Run(id)->state, "rejected");
  }

  // Every offset, with pages of 4 and of 100: the sorted table's slice, and
  // ranks that count from the offset.
  for (const std::int64_t limit : {4, 100}) {
    for (std::int64_t offset = 0; offset <= n + 1; ++offset) {
      const std::vector<RunRow> page = storage_->Scores(rules_, limit, offset);
      std::vector<std::int64_t> want;
      for (std::int64_t i = offset; i < std::min(n, offset + limit); ++i)
        want.push_back(table[i].id);
      ASSERT_EQ(Ids(page), want) << "offset " << offset << " limit " << limit;
      for (std::size_t i = 0; i < page.size(); ++i)
        EXPECT_EQ(page[i].rank, offset + static_cast<std::int64_t>(i) + 1);
    }
  }
  for (const std::int64_t offset : {std::int64_t{1000000}, std::int64_t{999999999999999999}})
    EXPECT_TRUE(storage_->Scores(rules_, 10, offset).empty()) << offset;

  // Page after page by cursor: the whole table once, then no next page.
  std::vector<RunRow> page = storage_->Scores(rules_, 7, 0);
  std::vector<std::int64_t> walked = Ids(page);
  std::int64_t lastRank = page.back().rank;
  for (std::string next = NextCursor(page, 7); !next.empty(); next = NextCursor(page, 7)) {
    ScoreCursor cursor;
    ASSERT_TRUE(ParseCursor(next, cursor)) << next;
    page = storage_->ScoresAfter(rules_, 7, cursor);
    if (!page.empty()) {
      EXPECT_EQ(page.front().rank, lastRank + 1);
    }
    for (const RunRow& row : page) {
      walked.push_back(row.id);
      lastRank = row.rank;
    }
  }
  std::vector<std::int64_t> all;
  for (const Expected& e : table) all.push_back(e.id);
  EXPECT_EQ(walked, all);

  // A cursor between two scores, or past the table, as a client may make one.
  const std::vector<RunRow> below77 = storage_->ScoresAfter(rules_, 100, ScoreCursor{78, 0, 0});
  ASSERT_FALSE(below77.empty());
  EXPECT_EQ(below77.front().score, 77);
  const auto firstBelow =
      std::find_if(table.begin(), table.end(), [](const Expected& e) { return e.score <= 77; });
  EXPECT_EQ(below77.front().rank, firstBelow - table.begin() + 1);
  EXPECT_TRUE(storage_->ScoresAfter(rules_, 100, ScoreCursor{-2147483647 - 1, 0, 0}).empty());

  // The other rules version has its own table.
  EXPECT_EQ(storage_->Scores(rules_ + 1, 100, 0).size(), 6u);
  EXPECT_EQ(storage_->Scores(rules_ + 1, 100, 0).front().rank, 1);
}

// Standing: the same kind of table (ties across weeks and blocks, rejected
// runs and another rules version's among them) read about a run, before a
// place, and by player.
class StandingTest : public StorageTest {
 protected:
  // Verified runs of three players, sorted as the table is.
  void Fill() {
    const std::int32_t scores[] = {40, 500, 0, 40, 77, 40, -3, 500, 0, 77, 40, 127, 128, 255};
    players_[0] = player_;
    players_[1] = NewPlayer("second");
    players_[2] = NewPlayer("third");
    for (int i = 0; i < 42; ++i) {
      const std::int32_t score = scores[i % 14];
      const std::int64_t receivedMs = 604800000 * ((i * 5) % 4 - 1) + 1000 * ((i * 37) % 5) - 500;
      const std::int64_t player = players_[i % 2];
      if (i % 11 == 4) {
        rejected_ = AddRun(score, receivedMs, false, 0, player);
      } else if (i % 11 == 7) {
        otherRules_ = AddRun(score + 1000, receivedMs, true, rules_ + 1, player);
      } else {
        table_.push_back({score, receivedMs, AddRun(score, receivedMs, true, 0, player)});
      }
      ++sent_[i % 2];
    }
    std::sort(table_.begin(), table_.end());
  }

  std::vector<std::int64_t> Slice(std::size_t from, std::size_t to) {
    std::vector<std::int64_t> ids;
    for (std::size_t i = from; i < to && i < table_.size(); ++i) ids.push_back(table_[i].id);
    return ids;
  }

  std::int64_t players_[3] = {};
  std::int64_t sent_[2] = {};
  std::vector<Expected> table_;
  std::int64_t rejected_ = 0, otherRules_ = 0;
};

TEST_P(StandingTest, AroundARunIsItsPlaceAndItsNeighbours) {
  Fill();
  const std::size_t n = table_.size();
  // Every place: the top, the bottom and all between, with windows of one
  // row, of two (no room for a middle), odd and even, and wider than the table.
  for (const std::int64_t limit : {1, 2, 5, 6, 100}) {
    const auto others = static_cast<std::size_t>(limit - 1);
    for (std::size_t place = 0; place < n; ++place) {
      const std::size_t below = n - 1 - place;
      const std::size_t up =
          std::min(place, std::max(others / 2, others - std::min(others, below)));
      const std::size_t down = std::min(below, others - up);
      const std::optional<ScoresAroundRun> around =
          storage_->ScoresAround(rules_, table_[place].id, limit);
      ASSERT_TRUE(around) << "place " << place;
      EXPECT_EQ(around->run.rank, static_cast<std::int64_t>(place) + 1);
      ASSERT_EQ(Ids(around->rows), Slice(place - up, place + down + 1))
          << "place " << place << " limit " << limit;
      for (std::size_t i = 0; i < around->rows.size(); ++i)
        EXPECT_EQ(around->rows[i].rank, static_cast<std::int64_t>(place - up + i) + 1);
    }
  }
  // Not in this table: rejected, another rules version's, unknown.
  for (const std::int64_t id : {rejected_, otherRules_, std::int64_t{999999999}})
    EXPECT_FALSE(storage_->ScoresAround(rules_, id, 5)) << id;
  EXPECT_TRUE(storage_->ScoresAround(rules_ + 1, otherRules_, 5));
}

TEST_P(StandingTest, PagesBeforeAPlaceWalkBackToTheTop) {
  Fill();
  const std::size_t n = table_.size();
  EXPECT_EQ(storage_->TableSize(rules_), static_cast<std::int64_t>(n));
  // Before each row, and before the end (a place below every score).
  for (std::size_t place = 0; place <= n; ++place) {
    const ScoreCursor at =
        place < n ? ScoreCursor{table_[place].score, table_[place].receivedMs, table_[place].id}
                  : ScoreCursor{-2147483647 - 1, 0, 0};
    const std::vector<RunRow> page = storage_->ScoresBefore(rules_, 4, at);
    const std::size_t from = place < 4 ? 0 : place - 4;
    ASSERT_EQ(Ids(page), Slice(from, place)) << "place " << place;
    for (std::size_t i = 0; i < page.size(); ++i)
      EXPECT_EQ(page[i].rank, static_cast<std::int64_t>(from + i) + 1);
  }
  // From the end by each page's first row: every row once, in order.
  std::vector<std::int64_t> walked;
  ScoreCursor at{-2147483647 - 1, 0, 0};
  for (int pages = 0; pages < 100; ++pages) {
    const std::vector<RunRow> page = storage_->ScoresBefore(rules_, 5, at);
    if (page.empty()) break;
    const std::vector<std::int64_t> ids = Ids(page);
    walked.insert(walked.begin(), ids.begin(), ids.end());
    at = CursorOf(page.front());
  }
  EXPECT_EQ(walked, Slice(0, n));
}

TEST_P(StandingTest, CursorPagesSeeEveryRowOnceWhileRunsArrive) {
  Fill();
  const std::vector<std::int64_t> before = Slice(0, table_.size());
  // Another thread keeps adding verified runs at scores among the table's.
  std::atomic<bool> done{false};
  std::thread adder([&] {
    for (int i = 0; !done && i < 200; ++i)
      AddRun((i * 53) % 600 - 10, 1000 * i, true, 0, players_[2]);
  });
  std::vector<RunRow> walked;
  std::vector<RunRow> page = storage_->Scores(rules_, 3, 0);
  for (int pages = 0; !page.empty() && pages < 1000; ++pages) {
    walked.insert(walked.end(), page.begin(), page.end());
    for (std::size_t i = 1; i < page.size(); ++i) EXPECT_EQ(page[i].rank, page[i - 1].rank + 1);
    page = storage_->ScoresAfter(rules_, 3, CursorOf(page.back()));
  }
  done = true;
  adder.join();
  // In the table's order, none twice, and every row that was there before.
  for (std::size_t i = 1; i < walked.size(); ++i) {
    const RunRow& a = walked[i - 1];
    const RunRow& b = walked[i];
    EXPECT_TRUE(std::tie(b.score, a.receivedMs, a.id) < std::tie(a.score, b.receivedMs, b.id))
        << "row " << i << ": run " << b.id << " after run " << a.id;
  }
  std::vector<std::int64_t> seen = Ids(walked);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a row came twice";
  for (const std::int64_t id : before)
    EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), id)) << "run " << id << " missed";
}

TEST_P(StandingTest, APlayerHasTheirBestItsRankAndTheirRuns) {
  Fill();
  for (int p = 0; p < 2; ++p) {
    const std::optional<PlayerStanding> player =
        storage_->Player(rules_, players_[p], 100, std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->id, players_[p]);
    EXPECT_EQ(player->runs, sent_[p]);
    EXPECT_EQ(player->tableSize, static_cast<std::int64_t>(table_.size()));
    // Their best is their first row in the table (ties: the earliest received).
    const std::optional<RunRow> first =
        storage_->Run(std::find_if(table_.begin(), table_.end(), [&](const Expected& e) {
                        return storage_->Run(e.id)->player == players_[p];
                      })->id);
    ASSERT_TRUE(player->best);
    EXPECT_EQ(player->best->id, first->id);
    EXPECT_EQ(player->best->rank, first->rank);
    // Every run sent, newest first, whatever its state or rules.
    ASSERT_EQ(static_cast<std::int64_t>(player->recent.size()), sent_[p]);
    for (std::size_t i = 1; i < player->recent.size(); ++i)
      EXPECT_GT(player->recent[i - 1].id, player->recent[i].id);
    // Pages of 4 by the last id of each: the same runs.
    std::vector<std::int64_t> paged;
    std::int64_t beforeRun = std::numeric_limits<std::int64_t>::max();
    for (int pages = 0; pages < 100; ++pages) {
      const std::vector<RunRow> runs = storage_->Player(rules_, players_[p], 4, beforeRun)->recent;
      if (runs.empty()) break;
      for (const RunRow& run : runs) paged.push_back(run.id);
      beforeRun = runs.back().id;
    }
    EXPECT_EQ(paged, Ids(player->recent));
  }
  // A player with no run, and none at all.
  const std::optional<PlayerStanding> third = storage_->Player(rules_, players_[2], 10, 1000000);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->best);
  EXPECT_TRUE(third->recent.empty());
  EXPECT_EQ(third->runs, 0);
  EXPECT_FALSE(storage_->Player(rules_, 999999999, 10, 1000000));
}

INSTANTIATE_TEST_SUITE_P(Backend, StandingTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

TEST_P(StorageTest, AWriteThatWaitsTooLongIsUnavailableWhileReadsGoOn) {
  const std::int64_t run = AddRun(120, 5000);
  if (GetParam() == "sqlite") storage_ = OpenSqliteStorage(where_, 1000);
  const std::unique_ptr<SideConnection> side = Side();
  // Another connection holds the players' writes.
  side->Exec(GetParam() == "sqlite" ? "BEGIN IMMEDIATE"
                                    : "BEGIN; LOCK TABLE players IN EXCLUSIVE MODE");
  std::atomic<bool> writeDone{false};
  std::string writeError;
  std::thread writer([&] {
    try {
      storage_->CreatePlayer("waits" + std::to_string(rules_), "hash-waits", 1);
      writeError = "no error";
    } catch (const StorageUnavailable& e) {
      writeError = e.what();
    }
    writeDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Reads, on connections of their own, answer while the write waits.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(storage_->Run(run)->rank, 1);
    EXPECT_EQ(storage_->Scores(rules_, 10, 0).size(), 1u);
    EXPECT_TRUE(storage_->PlayerByTokenHash("hash-none") == std::nullopt);
  }
  EXPECT_FALSE(writeDone) << "the reads waited for the write";
  writer.join();
  EXPECT_NE(writeError, "no error");
  EXPECT_EQ(writeError.find('\n'), std::string::npos) << writeError;
  side->Exec("ROLLBACK");
  EXPECT_TRUE(storage_->CreatePlayer("after" + std::to_string(rules_), "hash-after", 1));
}

// How a run was played is written with its verdict and read with the run,
// every figure in its own column; a pending run has none yet.
TEST_P(StorageTest, HowARunWasPlayedIsKeptWithItsVerdict) {
  const std::int64_t ticket = storage_->CreateTicket(player_, 7, kNowMs - 1000);
  const auto [id, state] = storage_->SubmitRun(NewRun{player_, ticket, 1, 5, "replay", kNowMs});
  ASSERT_EQ(state, "pending");
  const std::optional<RunRow> pending = storage_->Run(id);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->flags, "");
  EXPECT_EQ(pending->play, PlayStats{});
  const std::optional<ClaimedRun> claimed = storage_->ClaimRun("tester", kNowMs, 60000);
  ASSERT_TRUE(claimed && claimed->id == id);
  Verdict verdict;
  verdict.verified = true;
  verdict.score = 5;
  verdict.rules = rules_;
  verdict.flags = "fast_inputs,late_arrival";
  std::int32_t value = 1;
  for (const auto field : kPlayStatsFields) verdict.play.*field = value++ * 1000;
  verdict.play.firstChanceHits = INT32_MAX;
  verdict.play.reactionP5 = -1;
  ASSERT_TRUE(storage_->FinishRun(id, "tester", verdict, kNowMs + 1));
  const std::optional<RunRow> judged = storage_->Run(id);
  ASSERT_TRUE(judged);
  EXPECT_EQ(judged->state, "verified");
  EXPECT_EQ(judged->flags, verdict.flags);
  EXPECT_EQ(judged->play, verdict.play);
}

INSTANTIATE_TEST_SUITE_P(Backend, StorageTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// An older database: the counts are made from the runs already verified.
TEST(StorageMigration, AVersionOneDatabaseKeepsItsRanks) {
  ScratchDir scratch;
  const std::string path = scratch.Path() + "/old.sqlite";
  {
    SqliteSide old(path);
    old.Exec(Migration(1, kSqlite));
    old.Exec(
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES (1);"
        "INSERT INTO players(id, name, name_key, token_hash, created_ms) VALUES (1, 'a', 'a', "
        "'h', 0);");
    // Ids 1..6: scores 300, 200, 300, 100, 200 verified, and one rejected.
    const int scores[] = {300, 200, 300, 100, 200, 900};
    for (int i = 0; i < 6; ++i) {
      old.Exec(
          "INSERT INTO runs(player_id, ticket_id, round, claimed_score, replay, "
          "received_ms, first_use, state, score, rules) VALUES (1, " +
          std::to_string(i + 1) + ", 1, 0, 'x', 10, 1, '" + (i == 5 ? "rejected" : "verified") +
          "', " + std::to_string(scores[i]) + ", 1)");
    }
  }
  const std::unique_ptr<Storage> storage = OpenStorage(path);
  const std::int64_t ranks[] = {1, 3, 2, 5, 4, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(storage->Run(i + 1)->rank, ranks[i]) << i + 1;
  EXPECT_EQ(storage->Scores(1, 10, 3).front().id, 5);
  EXPECT_EQ(storage->Scores(1, 10, 4).front().id, 4);
  EXPECT_TRUE(storage->Scores(1, 10, 5).empty());
}

TEST(StorageCursor, OnlyThreeWholeNumbersAreACursor) {
  ScoreCursor cursor;
  ASSERT_TRUE(ParseCursor("16000.1766000000000.42", cursor));
  EXPECT_EQ(cursor.score, 16000);
  EXPECT_EQ(cursor.receivedMs, 1766000000000);
  EXPECT_EQ(cursor.id, 42);
  // A row may hold negative numbers, and its cursor works all the same.
  ASSERT_TRUE(ParseCursor("-3.-500.-1", cursor));
  EXPECT_EQ(cursor.score, -3);
  EXPECT_EQ(cursor.receivedMs, -500);
  EXPECT_EQ(cursor.id, -1);
  RunRow row;
  row.score = 77;
  row.receivedMs = 12;
  row.id = 9;
  EXPECT_EQ(CursorText(row), "77.12.9");
  for (const char* bad :
       {"", "1.2", "1.2.3.4", "a.b.c", "1..2", "1.2.", ".1.2", " 1.2.3", "1.-.3", "1.2.-", "+1.2.3",
        "2147483648.1.1", "1.1234567890123456789.1", "1.2.3 ", "1,2,3", "--1.2.3"}) {
    EXPECT_FALSE(ParseCursor(bad, cursor)) << bad;
  }
}

// What a database may hold that this server never writes: shown, never
// trusted.
TEST(StorageRows, AnUnknownStateOrANegativeScoreIsShownNotTrusted) {
  ScratchDir scratch;
  const std::string path = scratch.Path() + "/odd.sqlite";
  std::unique_ptr<Storage> storage = OpenStorage(path);
  const std::int64_t player = *storage->CreatePlayer("odd", "h", 0);
  for (int i = 0; i < 2; ++i) {
    const std::int64_t ticket = storage->CreateTicket(player, 1, 0);
    storage->SubmitRun(NewRun{player, ticket, 1, 5, "x", 10});
  }
  SqliteSide side(path);
  side.Exec(
      "UPDATE runs SET state = 'lost in space', score = 99 WHERE id = 1;"
      "UPDATE runs SET state = 'verified', score = -2147483648, rules = 1 WHERE id = 2;"
      "INSERT INTO score_counts VALUES (1, -2147483648, -5)");
  const std::optional<RunRow> odd = storage->Run(1);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->state, "rejected");
  EXPECT_EQ(odd->rank, 0);
  const std::optional<RunRow> negative = storage->Run(2);
  ASSERT_TRUE(negative);
  EXPECT_GE(negative->rank, 1);
  EXPECT_NE(RunPage(*odd, true).find("rejected"), std::string::npos);
  EXPECT_NE(RunPage(*negative, true).find("-2147483648"), std::string::npos);
  const std::vector<RunRow> page = storage->Scores(1, 10, 0);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_NE(TablePage(page, false).find("-2147483648"), std::string::npos);
  EXPECT_TRUE(storage->Scores(1, 10, 1).empty());
}

}  // namespace
}  // namespace hb::server
