// The verification workers when the fault is ours: a run the verifier could
// not judge is given back and tried again later, up to a bound; a worker
// that judges for long keeps its claim; the backend's states for all of it
// on a real SQLite file, made at the schema's first version and migrated.
#include "server/workers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "server/log.h"
#include "server/schema.h"
#include "server/server_fixture.h"
#include "support/recorded_session.h"
#include "support/scratch_dir.h"

namespace hb::server {
namespace {

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class VerifierFaultsTest : public ::testing::Test {
 protected:
  std::string DbPath() { return scratch_.Path() + "/scores.sqlite"; }

  // A played round on a ticket issued at `issuedMs`, submitted as soon as
  // it could have been played; its id.
  std::int64_t SubmitPlayed(Storage& storage, std::int64_t issuedMs, std::uint32_t seed) {
    const std::int64_t player =
        storage.CreatePlayer("player " + std::to_string(seed), "hash" + std::to_string(seed), 0)
            .value();
    NewRun run;
    run.player = player;
    run.ticket = storage.CreateTicket(player, seed, issuedMs);
    const testing::RecordedSession session = testing::RecordSession(seed, 1);
    run.round = 1;
    run.claimedScore = session.scores.at(0);
    run.replay = session.text;
    run.receivedMs = issuedMs + PlayMs(session.ends[0]) + 500;
    const auto [id, state] = storage.SubmitRun(run);
    EXPECT_EQ(state, "pending");
    return id;
  }

  // One round of a worker: it claims and judges until it finds nothing to
  // claim, on the clock `nowMs`.
  static void Round(Storage& storage, const WorkerConfig& config,
                    std::atomic<std::int64_t>& nowMs) {
    std::atomic<bool> stop{false};
    WorkLoop(
        storage, config, [&nowMs] { return nowMs.load(); }, stop, 0, [&stop] { stop = true; });
  }

  static WorkerConfig Config(const std::string& program) {
    WorkerConfig config;
    config.verifier.program = program;
    config.maxAttempts = 3;
    config.retryMs = 2000;
    config.retryCapMs = 3000;
    return config;
  }

  testing::ScratchDir scratch_;
};

TEST_F(VerifierFaultsTest, AGivenBackRunWaitsItsTurnKeepsItsClaimsApartAndEndsRejected) {
  // A database of the schema's first version, with a pending run: opening
  // it adds the count of attempts.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE schema_version (version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES (1);" +
        Migration(1, kSqlite) +
        "INSERT INTO players VALUES (1, 'old', 'old', 'hash', 0);"
        "INSERT INTO tickets VALUES (1, 1, 7, 0);"
        "INSERT INTO runs(id, player_id, ticket_id, round, claimed_score, replay, received_ms, "
        "first_use, state) VALUES (1, 1, 1, 1, 0, 'replay', 0, 1, 'pending');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::unique_ptr<Storage> storage = OpenStorage(DbPath());
  Verdict fault;
  fault.reason = "verifier fault";
  fault.detail = "the server could not check this run (3 attempts)";

  std::optional<ClaimedRun> claimed = storage->ClaimRun("w1", 1000, 10000);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->id, 1);
  EXPECT_EQ(claimed->attempts, 0);
  // Another worker can neither give it back nor hold it.
  EXPECT_EQ(storage->ReleaseRun(1, "w2", fault, 2000, 5000, 3), "");
  EXPECT_FALSE(storage->HoldRun(1, "w2", 90000));
  // Its own worker holds it past the first lease.
  EXPECT_TRUE(storage->HoldRun(1, "w1", 50000));
  EXPECT_FALSE(storage->ClaimRun("w2", 20000, 10000));

  const struct {
    const char* worker;
    std::int64_t nowMs, retryAtMs;
    const char* state;
  } attempts[] = {
      {"w1", 21000, 30000, "pending"},
      {"w2", 31000, 40000, "pending"},
      {"w3", 41000, 50000, "rejected"},
  };
  for (int i = 0; i < 3; ++i) {
    const auto& a = attempts[i];
    if (i > 0) {
      // Not before its retry time; from then on, by anyone.
      EXPECT_FALSE(storage->ClaimRun(a.worker, attempts[i - 1].retryAtMs - 1, 10000)) << i;
      claimed = storage->ClaimRun(a.worker, attempts[i - 1].retryAtMs, 10000);
      ASSERT_TRUE(claimed) << i;
      EXPECT_EQ(claimed->attempts, i);
      // The worker that gave it back has no claim on it any more.
      EXPECT_FALSE(storage->FinishRun(1, attempts[i - 1].worker, Verdict{}, a.nowMs)) << i;
    }
    EXPECT_EQ(storage->ReleaseRun(1, a.worker, fault, a.nowMs, a.retryAtMs, 3), a.state) << i;
    const RunRow row = storage->Run(1).value();
    EXPECT_EQ(row.state, a.state) << i;
    EXPECT_EQ(row.judgedMs, *a.state == 'r' ? a.nowMs : 0) << i;
    EXPECT_EQ(row.reason, *a.state == 'r' ? fault.reason : "") << i;
    EXPECT_EQ(row.detail, *a.state == 'r' ? fault.detail : "") << i;
  }
  // Rejected: nobody claims, holds, gives back or finishes it.
  EXPECT_FALSE(storage->ClaimRun("w1", 1000000, 10000));
  EXPECT_FALSE(storage->HoldRun(1, "w3", 1000000));
  EXPECT_EQ(storage->ReleaseRun(1, "w3", fault, 60000, 70000, 3), "");
  EXPECT_FALSE(storage->FinishRun(1, "w3", Verdict{}, 60000));
  EXPECT_EQ(storage->CountRuns("rejected"), 1);
}

TEST_F(VerifierFaultsTest, ARunLeftPendingByAMissingVerifierIsVerifiedOnceItIsBack) {
  std::unique_ptr<Storage> storage = OpenStorage(DbPath());
  std::atomic<std::int64_t> now{100000};
  const std::int64_t id = SubmitPlayed(*storage, 0, 41);
  now = storage->Run(id)->receivedMs;

  Round(*storage, Config("/nonexistent/verifier"), now);
  EXPECT_EQ(storage->Run(id)->state, "pending");
  // Not tried again before its time, even with the verifier back.
  now += 1999;
  Round(*storage, Config(ServerProgram()), now);
  EXPECT_EQ(storage->Run(id)->state, "pending");
  now += 1;
  Round(*storage, Config(ServerProgram()), now);
  const RunRow row = storage->Run(id).value();
  EXPECT_EQ(row.state, "verified") << row.reason << ": " << row.detail;
  EXPECT_GT(row.rank, 0);
}

TEST_F(VerifierFaultsTest, ARunNoVerifierCanJudgeIsRejectedAfterTheBoundAndOthersGoOn) {
  std::unique_ptr<Storage> storage = OpenStorage(DbPath());
  std::atomic<std::int64_t> now{0};
  const std::int64_t stuck = SubmitPlayed(*storage, 0, 42);
  now = storage->Run(stuck)->receivedMs;
  const WorkerConfig missing = Config("/nonexistent/verifier");
  // Tried again after 2 s, then 3 s (the cap), then given up.
  const std::int64_t waits[] = {0, 2000, 3000};
  for (int i = 0; i < 3; ++i) {
    now += waits[i];
    EXPECT_EQ(storage->Run(stuck)->state, "pending") << i;
    Round(*storage, missing, now);
  }
  const RunRow row = storage->Run(stuck).value();
  EXPECT_EQ(row.state, "rejected");
  EXPECT_EQ(row.reason, "verifier fault");
  EXPECT_EQ(row.detail, "the server could not check this run (3 attempts)");
  EXPECT_EQ(row.judgedMs, now.load());

  // The next run, with the verifier back, is judged as ever.
  const std::int64_t next = SubmitPlayed(*storage, now, 43);
  now = storage->Run(next)->receivedMs;
  Round(*storage, Config(ServerProgram()), now);
  EXPECT_EQ(storage->Run(next)->state, "verified");
  EXPECT_EQ(storage->Run(stuck)->state, "rejected");
}

TEST_F(VerifierFaultsTest, AWorkerThatJudgesLongerThanItsLeaseKeepsTheRun) {
  // A verifier that takes two seconds before it judges, with a lease of
  // 0.6 s: another worker trying all along never gets the run.
  const std::string slow = scratch_.Path() + "/slow.sh";
  std::ofstream(slow) << "#!/bin/sh\nsleep 2\nexec " << ServerProgram() << " \"$@\"\n";
  ASSERT_EQ(chmod(slow.c_str(), 0700), 0);
  std::unique_ptr<Storage> storage = OpenStorage(DbPath());
  const testing::RecordedSession session = testing::RecordSession(44, 1);
  const std::int64_t id = SubmitPlayed(*storage, Now() - PlayMs(session.ends[0]) - 500, 44);

  WorkerConfig config = Config(slow);
  config.leaseMs = 600;
  std::atomic<bool> done{false};
  std::thread worker([&] { WorkLoop(*storage, config, Now, done, 0, [&done] { done = true; }); });
  // The worker claims the run at once; the other one starts looking after.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bool taken = false;
  while (!done) {
    if (storage->ClaimRun("another", Now(), 600)) taken = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  worker.join();
  EXPECT_FALSE(taken);
  EXPECT_EQ(storage->Run(id)->state, "verified");
}

TEST(VerifierFaultsLog, AMessageOfSeveralLinesIsOneLine) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"connection to server at \"127.0.0.1\", port 5432 failed: Connection refused\n"
       "\tIs the server running on that host and accepting TCP/IP connections?\n",
       "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused / Is the "
       "server running on that host and accepting TCP/IP connections?"},
      {"ERROR:  relation \"runs\" does not exist\r\nLINE 1: SELECT 1 FROM runs\r\n",
       "ERROR:  relation \"runs\" does not exist / LINE 1: SELECT 1 FROM runs"},
      {"\n\n  one  \n \n\t two\n  ", "one / two"},
      {"a\tbell\a and escape\x1b[31m", "a bell  and escape [31m"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.text;
}

}  // namespace
}  // namespace hb::server
