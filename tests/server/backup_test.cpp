// `hatakebuster-server backup` on real SQLite files: a copy taken in many
// small steps while another thread keeps adding and judging runs is the
// table at one moment, with its ranks and counts consistent; and a table of
// the cases that write nothing, each with its line and its status, and no
// file left behind.
#include "server/backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/storage.h"
#include "support/scratch_dir.h"

namespace hb::server {
namespace {

using testing::ScratchDir;

constexpr std::int32_t kRules = 1;

// A player's run submitted, claimed and judged in the transactions the
// server uses: verified at `score` (rejected when its id is a multiple of
// 5), or left pending when `judge` is false.
std::int64_t AddRun(Storage& storage, std::int64_t player, std::int32_t score,
                    std::int64_t receivedMs, bool judge = true) {
  const std::int64_t ticket = storage.CreateTicket(player, 7, receivedMs - 1000);
  // Some kilobytes of replay a run, so that the file has many pages.
  const std::string replay(3000 + score % 1000, static_cast<char>('a' + score % 26));
  const auto [id, state] = storage.SubmitRun(NewRun{player, ticket, 1, score, replay, receivedMs});
  EXPECT_EQ(state, "pending");
  if (!judge) return id;
  const std::optional<ClaimedRun> claimed = storage.ClaimRun("tester", receivedMs, 60000);
  EXPECT_TRUE(claimed.has_value());
  if (!claimed) return id;
  Verdict verdict;
  verdict.verified = claimed->id % 5 != 0;
  verdict.reason = verdict.verified ? "" : "score";
  verdict.score =
      verdict.verified ? static_cast<std::int32_t>(claimed->submission.claimedScore) : 0;
  verdict.rules = kRules;
  EXPECT_TRUE(storage.FinishRun(claimed->id, "tester", verdict, receivedMs + 1));
  return id;
}

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The number of rows of `sql` on the file at `path`.
std::int64_t Count(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM (" + sql + ")").c_str(), -1, &statement,
                               nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  std::int64_t n = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) n = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return n;
}

TEST(Backup, CopyTakenWhileRunsAreWrittenIsTheTableAtOneMoment) {
  ScratchDir scratch;
  const std::string db = scratch.File("scores.sqlite");
  const std::string copy = scratch.File("copy.sqlite");
  std::unique_ptr<Storage> storage = OpenSqliteStorage(db);
  const std::int64_t player = storage->CreatePlayer("backup", "hash-backup", 1).value();
  std::int64_t receivedMs = 1766000000000;
  for (int i = 0; i < 300; ++i) AddRun(*storage, player, (i * 37) % 500, receivedMs += 1000);

  // The writer adds runs throughout; one in four stays pending a while.
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    std::unique_ptr<Storage> other = OpenSqliteStorage(db);
    std::int64_t at = 1767000000000;
    for (int i = 0; !stop; ++i) {
      AddRun(*other, player, (i * 53) % 500, at += 1000, i % 4 != 0);
      ++written;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (written < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int before = written;
  BackupSettings settings;
  settings.pagesPerStep = 4;
  settings.pauseMs = 2;
  const BackupReport report = BackupSqlite(db, copy, settings);
  const int during = written - before;
  stop = true;
  writer.join();
  ASSERT_EQ(report.status, 0) << report.message;
  EXPECT_GT(report.steps, 50) << report.message;
  EXPECT_GT(during, 10) << "the writer wrote while the copy was taken";
  std::printf("%s; %d runs written meanwhile\n", report.message.c_str(), during);
  EXPECT_FALSE(std::filesystem::exists(copy + ".tmp"));
  EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The counts the ranks come from agree with the copy's runs.
  const std::string verifiedCounts =
      "SELECT rules, score, COUNT(*) FROM runs WHERE state = 'verified' GROUP BY rules, score";
  const std::string kept = "SELECT rules, score, runs FROM score_counts WHERE runs > 0";
  EXPECT_EQ(Count(copy, verifiedCounts + " EXCEPT " + kept), 0);
  EXPECT_EQ(Count(copy, kept + " EXCEPT " + verifiedCounts), 0);
  EXPECT_EQ(Count(copy,
                  "SELECT rules, score / 128, SUM(runs) FROM score_counts WHERE runs > 0 "
                  "GROUP BY 1, 2 EXCEPT SELECT rules, block, runs FROM score_blocks"),
            0);
  EXPECT_EQ(Count(copy, "SELECT * FROM pragma_integrity_check WHERE integrity_check = 'ok'"), 1);

  // Every run of the copy is the source's with the verdict it had (a run
  // pending in the copy may have been judged since), its ids have no gap,
  // and runs written after the copy began are not in it.
  std::unique_ptr<Storage> restored = OpenSqliteStorage(copy);
  std::int64_t last = 0;
  std::vector<RunRow> verified;
  while (const std::optional<RunRow> run = restored->Run(last + 1)) {
    ++last;
    const std::optional<RunRow> source = storage->Run(last);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(run->receivedMs, source->receivedMs);
    EXPECT_EQ(restored->RunReplay(last), storage->RunReplay(last));
    if (run->state == "pending") continue;
    EXPECT_EQ(std::tie(run->state, run->reason, run->score, run->judgedMs),
              std::tie(source->state, source->reason, source->score, source->judgedMs))
        << "run " << last;
    if (run->state == "verified") verified.push_back(*run);
  }
  EXPECT_GT(last, 300);
  EXPECT_TRUE(storage->Run(last + 1).has_value()) << "runs written after the copy began";
  EXPECT_EQ(Count(copy, "SELECT id FROM runs"), last);

  // Its table, walked by offsets (which read the counts), is its verified
  // runs in order, each run's own rank its place.
  std::sort(verified.begin(), verified.end(), [](const RunRow& a, const RunRow& b) {
    return std::tie(b.score, a.receivedMs, a.id) < std::tie(a.score, b.receivedMs, b.id);
  });
  ASSERT_EQ(restored->TableSize(kRules), static_cast<std::int64_t>(verified.size()));
  std::vector<std::int64_t> walked;
  for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(verified.size()); offset += 7) {
    for (const RunRow& row : restored->Scores(kRules, 7, offset)) walked.push_back(row.id);
  }
  ASSERT_EQ(walked.size(), verified.size());
  for (std::size_t i = 0; i < walked.size(); ++i) {
    ASSERT_EQ(walked[i], verified[i].id) << "place " << i + 1;
    ASSERT_EQ(restored->Run(walked[i])->rank, static_cast<std::int64_t>(i) + 1);
  }
  // And it takes new runs as the source did.
  const std::int64_t next = AddRun(*restored, player, 999, receivedMs + 5000000);
  EXPECT_EQ(next, last + 1);
}

TEST(Backup, CasesThatWriteNothing) {
  struct Case {
    const char* name;
    const char* db;  // a file of the scratch folder
    const char* to;  // the copy's, in the scratch folder
    bool force;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"copy exists", "scores.sqlite", "old.sqlite", false, 1, "old.sqlite exists (--force"},
      {"folder missing", "scores.sqlite", "gone/copy.sqlite", false, 1,
       "gone/copy.sqlite.tmp: cannot create the copy: No such file or directory"},
      {"database missing", "none.sqlite", "copy.sqlite", false, 1,
       "none.sqlite: cannot read the database: No such file or directory"},
      {"not a database", "notes.txt", "copy.sqlite", false, 1, "notes.txt: file is not a database"},
      {"another program's database", "other.sqlite", "copy.sqlite", false, 1,
       "other.sqlite: not a score table's database"},
      {"a folder", "folder", "copy.sqlite", false, 1, "folder: not a file"},
      {"the database itself", "scores.sqlite", "scores.sqlite", true, 1,
       "scores.sqlite is the database itself"},
      {"a copy cut off", "scores.sqlite", "cut.sqlite", false, 1,
       "cut.sqlite.tmp exists: another backup is under way"},
      {"a folder in the copy's place", "scores.sqlite", "folder", true, 1, "folder: not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const std::string db = scratch.File(c.db);
    const std::string to = scratch.File(c.to);
    {
      std::unique_ptr<Storage> storage = OpenSqliteStorage(scratch.File("scores.sqlite"));
      const std::int64_t player = storage->CreatePlayer("p", "hash-p", 1).value();
      AddRun(*storage, player, 10, 1766000000000);
    }
    std::ofstream(scratch.File("old.sqlite")) << "the copy of yesterday";
    std::ofstream(scratch.File("cut.sqlite.tmp")) << "half a copy";
    std::ofstream(scratch.File("notes.txt")) << std::string(5000, 'x');
    std::filesystem::create_directory(scratch.File("folder"));
    sqlite3* other = nullptr;
    sqlite3_open(scratch.File("other.sqlite").c_str(), &other);
    sqlite3_exec(other, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const std::string was = Read(to);

    BackupSettings settings;
    settings.force = c.force;
    const BackupReport report = BackupSqlite(db, to, settings);
    EXPECT_EQ(report.status, c.status);
    EXPECT_NE(report.message.find(scratch.Path() + "/" + c.says), std::string::npos)
        << report.message;
    EXPECT_EQ(report.message.find('\n'), std::string::npos);
    EXPECT_EQ(Read(to), was) << "the file in the copy's place is as it was";
    if (std::string(c.to) != "cut.sqlite") {
      EXPECT_FALSE(std::filesystem::exists(to + ".tmp"));
    }
    EXPECT_FALSE(std::filesystem::exists(to + ".tmp-journal"));
    EXPECT_FALSE(std::filesystem::exists(scratch.File("copy.sqlite")));
  }
}

// With --force a copy replaces the old one (and a cut-off .tmp), and a copy
// of the copy is the same table.
TEST(Backup, ForceReplacesAnOldCopy) {
  ScratchDir scratch;
  const std::string db = scratch.File("scores.sqlite");
  const std::string to = scratch.File("copy.sqlite");
  std::unique_ptr<Storage> storage = OpenSqliteStorage(db);
  const std::int64_t player = storage->CreatePlayer("p", "hash-p", 1).value();
  for (int i = 0; i < 20; ++i) AddRun(*storage, player, i * 11, 1766000000000 + i);
  std::ofstream(to) << "the copy of yesterday";
  std::ofstream(to + ".tmp") << "half a copy";
  BackupSettings settings;
  EXPECT_EQ(BackupSqlite(db, to, settings).status, 1);
  settings.force = true;
  const BackupReport report = BackupSqlite(db, to, settings);
  ASSERT_EQ(report.status, 0) << report.message;
  EXPECT_FALSE(std::filesystem::exists(to + ".tmp"));
  settings.force = false;
  const std::string again = scratch.File("again.sqlite");
  ASSERT_EQ(BackupSqlite(to, again, settings).status, 0);
  std::unique_ptr<Storage> copy = OpenSqliteStorage(again);
  EXPECT_EQ(copy->TableSize(kRules), storage->TableSize(kRules));
  EXPECT_EQ(copy->Run(20)->score, storage->Run(20)->score);
}

}  // namespace
}  // namespace hb::server
